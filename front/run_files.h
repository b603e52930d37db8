// The files of a run, checked before any is opened: standard input, output
// and error kept on descriptors 0 to 2, every output checked (writable, not
// a directory, not an input of the run, not another output), so that a run
// that cannot go ahead destroys nothing.
#pragma once

#include <string>
#include <vector>

#include "front/options.h"

namespace front {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the run opens takes the place of standard output or error.
void keep_standard_descriptors();

// The files the program may read as its song file, as host paths: its first
// argument as DOS gives it (lower case) and as typed, or else the default
// song in each of the program's own directories (front/program_dirs.h).
std::vector<std::string> song_file_candidates(const std::vector<std::string>& program_dirs,
                                              const std::vector<std::string>& program_args);

// Checks the outputs of `settings` (the sound's WAV file, the VGM file, the
// console file, the record, the screenshot) against each other and against
// the inputs: the trace and `song_files`. False, with `error` (one line
// without "warbloom: "), for the first output that cannot be written or is
// also an input.
bool check_outputs(const HostSettings& settings, const std::vector<std::string>& song_files,
                   std::string& error);

}  // namespace front
