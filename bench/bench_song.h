// What the benchmarks play: the default song file, and one of its songs
// played by the engine on a model for some machine time.
#pragma once

#include <cstdint>
#include <string>

#include "system/host/machine.h"

namespace bench {

// The default song file's text.
std::string default_song_file();

// Song `song` of the BGM text `file` played by the engine on `m` (the current
// machine) for `seconds` of machine time.
void play_song(host::Machine& m, const std::string& file, int16_t song, double seconds);

}  // namespace bench
