// DOS file handles over the host file system.
#include "system/host/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name matches `name` whatever its case, or `name`.
std::string find_entry(const std::string& dir, const std::string& name) {
    std::string base = dir.empty() ? "." : dir;
    if (exists(base + "/" + name)) {
        return name;
    }
    std::string found = name;
    if (DIR* d = ::opendir(base.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (same_name(e->d_name, name)) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found;
}

}  // namespace

DosFiles::~DosFiles() {
    for (Slot& s : slots_) {
        if (s.used && s.fd >= 0) {
            ::close(s.fd);
        }
    }
    for (MemoryFile& f : memory_files_) {
        ::close(f.fd);
    }
}

void DosFiles::add_file(const std::string& name, const std::string& contents) {
    // A file of the same name is replaced: its contents written anew.
    auto found = std::find_if(memory_files_.begin(), memory_files_.end(),
                              [&](const MemoryFile& f) { return same_name(f.name, name); });
    int fd =
        found != memory_files_.end() ? found->fd : ::memfd_create("warbloom-file", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) {
        return;
    }
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n =
            ::pwrite(fd, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (found == memory_files_.end()) {
        memory_files_.push_back(MemoryFile{name, fd});
    }
}

std::string DosFiles::host_path(const std::string& dos_name, const std::string& base) {
    std::string name = dos_name;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        name.erase(0, 2);
    }
    size_t pos = name.starts_with("/") ? 1 : 0;
    std::string out = !base.empty() ? base + "/" : pos == 1 ? "/" : "";
    while (pos <= name.size()) {
        size_t slash = name.find('/', pos);
        std::string part =
            name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!part.empty()) {
            std::string dir = out;
            if (!dir.empty() && dir != "/") {
                dir.pop_back();  // without its trailing '/'
            }
            out += (part == "." || part == "..") ? part : find_entry(dir, part);
            if (slash != std::string::npos) {
                out += '/';
            }
        }
        if (slash == std::string::npos) {
            break;
        }
        pos = slash + 1;
    }
    return out;
}

void DosFiles::set_program_directory(const std::string& dos_directory,
                                     std::vector<std::string> host_directories) {
    program_dos_directory_ = dos_directory;
    std::replace(program_dos_directory_.begin(), program_dos_directory_.end(), '/', '\\');
    program_host_directories_ = std::move(host_directories);
}

std::string DosFiles::resolve(const std::string& dos_name) const {
    const size_t n = program_dos_directory_.size();
    if (program_host_directories_.empty() || dos_name.size() <= n) {
        return host_path(dos_name);
    }
    std::string head = dos_name.substr(0, n);
    std::replace(head.begin(), head.end(), '/', '\\');
    if (!same_name(head, program_dos_directory_)) {
        return host_path(dos_name);
    }
    std::string path;
    for (const std::string& dir : program_host_directories_) {
        path = host_path(dos_name.substr(n), dir);
        if (exists(path)) {
            break;
        }
    }
    return path;
}

void DosFiles::add_device(const std::string& name, bool control_read_fails) {
    remove_device(name);
    devices_.push_back(Device{name, control_read_fails});
}

void DosFiles::remove_device(const std::string& name) {
    std::erase_if(devices_, [&](const Device& d) { return same_name(d.name, name); });
}

int DosFiles::free_handle() const {
    for (int h = kFirstFileHandle; h < kMaxHandles; ++h) {
        if (!slots_[h].used) {
            return h;
        }
    }
    return -1;
}

DosFiles::Slot* DosFiles::slot(int handle) {
    if (handle < kFirstFileHandle || handle >= kMaxHandles || !slots_[handle].used) {
        return nullptr;
    }
    return &slots_[handle];
}

bool DosFiles::is_open(int handle) const {
    return handle >= 0 && handle < kMaxHandles && slots_[handle].used;
}

int DosFiles::open_count() const {
    return static_cast<int>(
        std::count_if(std::begin(slots_), std::end(slots_), [](const Slot& s) { return s.used; }));
}

int DosFiles::open_read(const std::string& dos_name) {
    int h = free_handle();
    if (h < 0) {
        return -kDosTooManyOpen;
    }
    for (const Device& d : devices_) {
        if (same_name(d.name, dos_name)) {
            slots_[h] = Slot{true, -1, d.name, d.control_read_fails};
            return h;
        }
    }
    for (const MemoryFile& f : memory_files_) {
        if (same_name(f.name, dos_name)) {
            // Opened again through /proc, each handle has its own position.
            std::string self = "/proc/self/fd/" + std::to_string(f.fd);
            int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return -kDosAccessDenied;
            }
            slots_[h] = Slot{true, fd, {}, false};
            return h;
        }
    }
    std::string path = resolve(dos_name);
    struct stat st;
    if (path.empty()) {
        return -kDosFileNotFound;
    }
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOTDIR ? -kDosPathNotFound : -kDosFileNotFound;
    }
    // Only a regular file: a directory, a FIFO or a device (which could make
    // the open or a read wait for ever, or never end) is refused as DOS
    // refuses a directory. Opened without waiting, then checked as opened.
    if (!S_ISREG(st.st_mode)) {
        return -kDosAccessDenied;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -kDosAccessDenied;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -kDosAccessDenied;
    }
    slots_[h] = Slot{true, fd, {}, false};
    return h;
}

long long DosFiles::find(const std::string& dos_name) const {
    struct stat st;
    for (const MemoryFile& f : memory_files_) {
        if (same_name(f.name, dos_name)) {
            return ::fstat(f.fd, &st) == 0 ? static_cast<long long>(st.st_size) : -kDosFileNotFound;
        }
    }
    std::string path = resolve(dos_name);
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -kDosFileNotFound;
    }
    return static_cast<long long>(st.st_size);
}

bool DosFiles::close(int handle) {
    Slot* s = slot(handle);
    if (s == nullptr) {
        return false;
    }
    if (s->fd >= 0) {
        ::close(s->fd);
    }
    *s = Slot{};
    return true;
}

long DosFiles::read(int handle, uint8_t* dst, uint16_t count) {
    Slot* s = slot(handle);
    if (s == nullptr) {
        return -kDosBadHandle;
    }
    if (s->fd < 0) {
        return 0;  // a device with nothing to give
    }
    long total = 0;
    while (total < count) {
        ssize_t n = ::read(s->fd, dst + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -kDosAccessDenied;
        }
        if (n == 0) {
            break;
        }
        total += n;
    }
    return total;
}

long long DosFiles::seek(int handle, int32_t offset, uint8_t origin) {
    Slot* s = slot(handle);
    if (s == nullptr) {
        return -kDosBadHandle;
    }
    if (s->fd < 0) {
        return 0;
    }
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin > 2) {
        return -1;  // invalid function
    }
    off_t pos = ::lseek(s->fd, offset, kWhence[origin]);
    if (pos < 0) {
        return -kDosAccessDenied;
    }
    return static_cast<long long>(pos);
}

long DosFiles::read_control(int handle, uint8_t* dst, uint16_t count) {
    Slot* s = slot(handle);
    if (s == nullptr) {
        return -kDosBadHandle;
    }
    if (s->fd >= 0 || s->control_read_fails) {
        return -1;  // invalid function for this handle
    }
    std::memset(dst, 0, count);
    return count;
}

}  // namespace host
