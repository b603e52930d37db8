// The run's files checked before any is opened.
#include "front/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Why `path` cannot be written as an output, or "".
std::string unwritable(const std::string& path, const struct stat* st) {
    if (st != nullptr) {
        if (S_ISDIR(st->st_mode)) {
            return "it is a directory";
        }
        return ::access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
    }
    if (errno != ENOENT) {
        return std::strerror(errno);
    }
    // A new file: its directory must take it.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? "" : std::strerror(errno);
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
    std::vector<Named> inputs;
    for (const std::string& s : song_files) {
        inputs.push_back({s, "the song file"});
    }
    if (settings.input == InputSource::file) {
        inputs.push_back({settings.input_file, "the input trace"});
    }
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
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Named& out = outputs[i];
        const std::string what =
            "cannot write " + std::string(out.what) + " to '" + printable(out.path) + "'";
        struct stat st;
        const bool exists = ::stat(out.path.c_str(), &st) == 0;
        const std::string why = unwritable(out.path, exists ? &st : nullptr);
        if (!why.empty()) {
            error = what + ": " + why;
            return false;
        }
        if (!exists) {
            for (size_t j = 0; j < i; ++j) {
                if (outputs[j].path == out.path) {
                    error = what + ": " + outputs[j].what + " goes there too";
                    return false;
                }
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            continue;  // a device such as /dev/null, which any may share
        }
        for (const Named& in : inputs) {
            struct stat is;
            if (::stat(in.path.c_str(), &is) == 0 && same_file(st, is)) {
                error = what + ": it is " + in.what + " of the run";
                return false;
            }
        }
        for (size_t j = 0; j < i; ++j) {
            struct stat other;
            if (::stat(outputs[j].path.c_str(), &other) == 0 && same_file(st, other)) {
                error = what + ": " + outputs[j].what + " goes there too";
                return false;
            }
        }
    }
    return true;
}

}  // namespace front
