// The run's files checked before any is opened.
#include "front/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "front/display/font.h"
#include "front/report.h"
#include "system/host/dos_files.h"

namespace front {
namespace {

struct Named {
    std::string path;
    const char*
        what;  // "the sound", "the VGM file", "the MIDI file", "the console", "the input trace"
};

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where an output's bytes end up: the final name in its directory's real
// path, once the links of the name itself are followed. Two spellings of one
// file ("x.wav", "./x.wav", "dir/../x.wav", "/proc/self/cwd/x.wav") have one
// target, whether the file exists yet or not.
struct Target {
    std::string dir;          // the directory's real path
    std::string name;         // the name in it
    int error = 0;            // why it cannot be found (errno), or 0
    bool descriptor = false;  // a descriptor's link (/dev/stdout, /dev/fd/3): written in place
    bool exists = false;
    struct stat st {};

    std::string path() const { return (dir == "/" ? "" : dir) + "/" + name; }
};

Target resolve(const std::string& path) {
    Target t;
    std::string p = path;
    for (int links = 0;; ++links) {
        struct stat ls;
        if (::lstat(p.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) {
            break;
        }
        char to[PATH_MAX];
        const ssize_t n = links == 40 ? -1 : ::readlink(p.c_str(), to, sizeof to);
        if (n <= 0 || static_cast<size_t>(n) == sizeof to) {
            t.error = links == 40 ? ELOOP : n < 0 ? errno : ENAMETOOLONG;
            return t;
        }
        const std::string link(to, static_cast<size_t>(n));
        const size_t slash = p.rfind('/');
        // A link of a process's descriptors names the file open there, which
        // the user means as it is.
        char* in =
            ::realpath(slash == std::string::npos ? "." : p.substr(0, slash + 1).c_str(), nullptr);
        const std::string_view dir = in != nullptr ? in : "";
        t.descriptor = dir.starts_with("/proc/") && dir.ends_with("/fd");
        std::free(in);
        if (t.descriptor) {
            return t;
        }
        p = link[0] == '/' || slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
    }
    const size_t slash = p.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : p.substr(0, slash);
    t.name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (t.name.empty() || t.name == "." || t.name == "..") {
        t.error = EISDIR;
        return t;
    }
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real == nullptr) {
        t.error = errno;
        return t;
    }
    t.dir = real;
    std::free(real);
    t.exists = ::stat(t.path().c_str(), &t.st) == 0;
    if (!t.exists && errno != ENOENT) {
        t.error = errno;
    }
    return t;
}

// Why `path` (found as `st`, or not there for `stat_error`) cannot be
// written as an output whose bytes go to `target`, or "".
std::string unwritable(const std::string& path, const struct stat* st, int stat_error,
                       const Target& target) {
    if (st != nullptr && S_ISDIR(st->st_mode)) {
        return "it is a directory";
    }
    if (st == nullptr && stat_error != ENOENT) {
        return std::strerror(stat_error);
    }
    if (target.error != 0) {
        return std::strerror(target.error);
    }
    if (target.descriptor) {
        return st == nullptr                       ? std::strerror(ENOENT)
               : ::access(path.c_str(), W_OK) == 0 ? ""
                                                   : std::strerror(errno);
    }
    if (st != nullptr && ::access(path.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    if (st != nullptr && !S_ISREG(st->st_mode)) {
        return "";  // written in place
    }
    // A new file beside the target: its directory must take it.
    return ::access(target.dir.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
}

// The outputs of `settings`, in the order check_outputs takes them.
std::vector<Named> outputs_of(const HostSettings& settings) {
    std::vector<Named> outputs;
    if (settings.audio == Audio::file) {
        outputs.push_back({settings.audio_file, "the sound"});
    }
    if (!settings.vgm_file.empty()) {
        outputs.push_back({settings.vgm_file, "the VGM file"});
    }
    if (!settings.midi_file.empty()) {
        outputs.push_back({settings.midi_file, "the MIDI file"});
    }
    if (!settings.console_file.empty()) {
        outputs.push_back({settings.console_file, "the console"});
    }
    if (!settings.record_file.empty()) {
        outputs.push_back({settings.record_file, "the input trace"});
    }
    if (!settings.screenshot_file.empty()) {
        outputs.push_back({settings.screenshot_file, "the screenshot"});
    }
    return outputs;
}

// A staged output: the new file written in place of `target` until the end.
// The paths are kept in fixed arrays too, for the signal handlers.
struct Staged {
    std::string path;           // as the user gave it
    std::string target;         // where it goes at the end
    std::string file;           // the new file, beside the target
    std::string what;           // "cannot write the sound to 'PATH'"
    bool whole_at_every_write;  // the input trace's record: valid up to any line
};
std::vector<Staged> g_staged;

constexpr size_t kMaxStaged = 8;
struct SignalCopy {
    char file[PATH_MAX];
    char target[PATH_MAX];
    bool whole_at_every_write;
};
SignalCopy g_signal_copy[kMaxStaged];
volatile std::sig_atomic_t g_signal_count = 0;

void copy_for_signals() {
    g_signal_count = 0;
    size_t n = 0;
    for (const Staged& s : g_staged) {
        if (n < kMaxStaged && s.file.size() < PATH_MAX && s.target.size() < PATH_MAX) {
            SignalCopy& c = g_signal_copy[n++];
            std::memcpy(c.file, s.file.c_str(), s.file.size() + 1);
            std::memcpy(c.target, s.target.c_str(), s.target.size() + 1);
            c.whole_at_every_write = s.whole_at_every_write;
        }
    }
    g_signal_count = static_cast<std::sig_atomic_t>(n);
}

// A new file in `target`'s directory under a hidden name of its own: its
// path, or "" with errno.
std::string create_beside(const Target& target) {
    const std::string base = (target.dir == "/" ? "" : target.dir) + "/." +
                             target.name.substr(0, 200) + ".warbloom-" + std::to_string(::getpid());
    for (int tries = 0; tries < 100; ++tries) {
        const std::string file = tries == 0 ? base : base + "-" + std::to_string(tries);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return file;
        }
        if (errno != EEXIST) {
            return "";
        }
    }
    return "";
}

}  // namespace

void keep_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
}

std::vector<std::string> song_file_candidates(const std::vector<std::string>& program_dirs,
                                              const std::vector<std::string>& program_args) {
    std::vector<std::string> out;
    if (!program_args.empty() && !program_args[0].empty()) {
        std::string lower = program_args[0];
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + ('a' - 'A'));
            }
        }
        out.push_back(host::DosFiles::host_path(lower));
        out.push_back(program_args[0]);
    }
    for (const std::string& dir : program_dirs) {
        out.push_back(dir + "/warbloom.bgm");
    }
    return out;
}

bool check_outputs(const HostSettings& settings, const std::vector<std::string>& song_files,
                   std::string& error) {
    // Every file the run reads.
    std::vector<Named> inputs;
    for (const std::string& s : song_files) {
        inputs.push_back({s, "the song file"});
    }
    if (settings.input == InputSource::file) {
        inputs.push_back({settings.input_file, "the input trace"});
    }
    inputs.push_back({Font::kJapanesePath, "the font"});
    inputs.push_back({Font::kPath, "the font"});
    if (const std::string conf = settings_file_path(); !conf.empty()) {
        inputs.push_back({conf, "the settings file"});
    }
    const std::vector<Named> outputs = outputs_of(settings);
    std::vector<Target> targets;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Named& out = outputs[i];
        const std::string what =
            "cannot write " + std::string(out.what) + " to '" + printable(out.path) + "'";
        struct stat st;
        const bool exists = ::stat(out.path.c_str(), &st) == 0;
        const int stat_error = exists ? 0 : errno;
        targets.push_back(resolve(out.path));
        const Target& target = targets.back();
        const std::string why = unwritable(out.path, exists ? &st : nullptr, stat_error, target);
        if (!why.empty()) {
            error = what + ": " + why;
            return false;
        }
        if (exists && !S_ISREG(st.st_mode)) {
            continue;  // a device such as /dev/null, which any may share
        }
        if (exists) {
            for (const Named& in : inputs) {
                struct stat is;
                if (::stat(in.path.c_str(), &is) == 0 && same_file(st, is)) {
                    error = what + ": it is " + in.what + " of the run";
                    return false;
                }
            }
        }
        for (size_t j = 0; j < i; ++j) {
            struct stat other;
            const bool same =
                exists ? ::stat(outputs[j].path.c_str(), &other) == 0 && same_file(st, other)
                       : !target.descriptor && !targets[j].descriptor && targets[j].error == 0 &&
                             targets[j].path() == target.path();
            if (same) {
                error = what + ": " + outputs[j].what + " goes there too";
                return false;
            }
        }
    }
    return true;
}

bool stage_outputs(const HostSettings& settings, std::string& error) {
    static const bool at_exit = std::atexit(end_outputs_for_signal) == 0;
    (void)at_exit;  // a way out that skips main's end leaves no staged file behind
    const size_t before = g_staged.size();
    for (const Named& out : outputs_of(settings)) {
        bool staged = false;
        for (const Staged& s : g_staged) {
            staged = staged || s.path == out.path;
        }
        struct stat st;
        const bool exists = ::stat(out.path.c_str(), &st) == 0;
        if (staged || (exists && !S_ISREG(st.st_mode))) {
            continue;  // staged by an earlier run, or written in place
        }
        const std::string what =
            "cannot write " + std::string(out.what) + " to '" + printable(out.path) + "'";
        const Target target = resolve(out.path);
        int failure = target.error;
        if (failure == 0 &&
            (target.descriptor || (exists && !(target.exists && same_file(st, target.st))))) {
            continue;  // a descriptor's file, or one found by no name of its own: in place
        }
        if (failure == 0 && exists) {
            // Opened for writing and left as it is: what cannot be written
            // over (a running program) is refused before anything is made.
            const int fd =
                ::open(target.path().c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            failure = fd < 0 ? errno : 0;
            if (fd >= 0) {
                ::close(fd);
            }
        }
        std::string file;
        if (failure == 0) {
            file = create_beside(target);
            failure = file.empty() ? errno : 0;
        }
        if (failure != 0) {
            error = what + ": " + std::strerror(failure);
            for (size_t i = before; i < g_staged.size(); ++i) {
                ::unlink(g_staged[i].file.c_str());
            }
            g_staged.resize(before);
            copy_for_signals();
            return false;
        }
        g_staged.push_back({out.path, target.path(), file, what, out.path == settings.record_file});
        copy_for_signals();
    }
    return true;
}

std::string output_path(const std::string& path) {
    for (const Staged& s : g_staged) {
        if (s.path == path) {
            return s.file;
        }
    }
    return path;
}

bool end_outputs(bool produced) {
    g_signal_count = 0;
    bool ok = true;
    for (const Staged& s : g_staged) {
        if (!produced) {
            ::unlink(s.file.c_str());
        } else if (::rename(s.file.c_str(), s.target.c_str()) != 0 && errno != ENOENT) {
            // (A file its writer removed, as not valid, leaves the target as it was.)
            report_output_failure(s.what, std::strerror(errno));
            ::unlink(s.file.c_str());
            ok = false;
        }
    }
    g_staged.clear();
    return ok;
}

void end_outputs_for_signal() {
    const int saved_errno = errno;
    const int n = g_signal_count;
    g_signal_count = 0;
    for (int i = 0; i < n; ++i) {
        const SignalCopy& c = g_signal_copy[i];
        if (!c.whole_at_every_write || ::rename(c.file, c.target) != 0) {
            ::unlink(c.file);
        }
    }
    errno = saved_errno;
}

}  // namespace front
