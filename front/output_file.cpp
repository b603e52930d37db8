// An output file with every write and its close checked.
#include "front/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "front/report.h"
#include "front/run_files.h"

namespace front {

bool OutputFile::open(const std::string& path, std::string_view what, std::string& error) {
    close();
    failed_ = false;
    what_ = "cannot write " + std::string(what) + " to '" + printable(path) + "'";
    // The output's staged file, or the device written in place.
    fd_ = ::open(output_path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = what_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void OutputFile::fail(int error_number) {
    failed_ = true;
    report_output_failure(what_, std::strerror(error_number));
}

void OutputFile::flush() {
    std::string_view rest(buffer_, used_);
    used_ = 0;
    while (fd_ >= 0 && !failed_ && !rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

bool OutputFile::write_at(uint64_t offset, std::string_view bytes) {
    flush();
    while (fd_ >= 0 && !failed_ && !bytes.empty()) {
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    return fd_ >= 0 && !failed_;
}

bool OutputFile::close() {
    if (fd_ < 0) {
        return !failed_;
    }
    flush();
    if (::close(fd_) != 0 && !failed_) {
        fail(errno);
    }
    fd_ = -1;
    return !failed_;
}

}  // namespace front
