// The host directories of the program's own directory: the installed data
// directory, then the executable's directory.
#include "front/program_dirs.h"

#include <unistd.h>

#include <climits>

// The data directory relative to the executable's directory, as installed
// (set by the build from the install directories).
#ifndef WARBLOOM_DATA_FROM_BIN
#define WARBLOOM_DATA_FROM_BIN "../share/warbloom"
#endif

namespace front {

std::vector<std::string> program_directories_of(const std::string& executable) {
    const size_t slash = executable.rfind('/');
    std::string dir = slash == std::string::npos ? "." : executable.substr(0, slash);
    if (dir.empty()) {
        dir = "/";  // the executable is in the root directory
    }
    return {dir + "/" + WARBLOOM_DATA_FROM_BIN, dir};
}

std::vector<std::string> program_directories(std::string_view argv0) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n > 0 && n < static_cast<ssize_t>(sizeof buf)) {
        return program_directories_of(std::string(buf, static_cast<size_t>(n)));
    }
    return program_directories_of(std::string(argv0));
}

}  // namespace front
