// Where the program's own directory lies on the host: the directories in
// which the model finds the files that the program looks for beside itself
// (its default song), in the order they are searched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace front {

// The installation's data directory (share/warbloom/ beside the bin/
// directory that holds the executable), then the executable's own
// directory. The executable is the running one (/proc/self/exe, links
// followed), or `argv0` where that cannot be read.
std::vector<std::string> program_directories(std::string_view argv0);

// The same for an executable at `executable`.
std::vector<std::string> program_directories_of(const std::string& executable);

}  // namespace front
