// --piece=N: one piece of the file played whole by the program's own engine
// (or the FM driver), on the machine model, instead of the improvisation.
#pragma once

#include <string>
#include <vector>

namespace front {

// Reads the arguments and loads the file as the program does (with its own
// messages for a refused file), then plays piece `piece`: a song once
// through to its end, an effect to its end, an FM song once through and
// then stopped. A key typed ends it early. The exit code: 0 when played, 1
// when the program refused the file, 2 when the file has no such piece.
int run_piece(const std::vector<std::string>& args, int piece);

}  // namespace front
