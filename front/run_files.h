// The files of a run, checked before any is opened: standard input, output
// and error kept on descriptors 0 to 2, every output checked (writable, not
// a directory, not an input of the run, not another output under any
// spelling), so that a run that cannot go ahead destroys nothing. Each
// regular output is then written to a new file of its own beside its target
// and put in its place only when the run has produced it: a run that fails
// or is refused leaves every target as it found it.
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

// Creates, for every output of `settings` that is or will be a regular
// file, its new file: in the target's directory (a link followed to where
// it points), under a hidden name, with the permissions of a new file. An
// existing target is opened for writing first (and left as it is), so that
// one that cannot be written (a running program) is refused here. A device
// or a FIFO is written in place, as it cannot be replaced. Outputs already
// staged (an earlier run in the same window) keep their files. False, with
// `error` as check_outputs gives it, for the first that fails: the files of
// this call are removed again.
bool stage_outputs(const HostSettings& settings, std::string& error);

// The file the writer of output `path` opens: its staged file, or `path`
// itself (not staged: a device, a FIFO, or no run at all, as in the tests).
std::string output_path(const std::string& path);

// The end of the run's outputs: with `produced` (the run ended as a run
// does, exit status other than 1 or 2) each staged file that is still
// there is renamed onto its target; otherwise every staged file is removed
// and the targets stay as they were. False when a rename fails (reported as
// that output's failure).
bool end_outputs(bool produced);

// For a signal that ends the process at once (a second end signal, a
// crash): the staged files removed, except the input trace's record, which
// is whole at every line and is put in its place. Async-signal-safe.
void end_outputs_for_signal();

// Whether a run that ended with exit status `code` produced its outputs.
inline bool run_produced_outputs(int code) {
    return code != 1 && code != 2;
}

}  // namespace front
