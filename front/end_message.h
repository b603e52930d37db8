// The user's English line about a run: the file the program reads, as the
// user named it, and why the program ended without playing it. Nothing here
// depends on the terminal, so that the Linux program and the web page say
// the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace front {

// The default song's host path: warbloom.bgm in the first of `program_dirs`
// that has it (whatever its case), else in the last, as the model's DOS
// files find the program's own directory.
std::string default_song_path(const std::vector<std::string>& program_dirs);

// The file the program reads with `program_args` (its arguments 1, 2, ...)
// as the host finds it.
struct SongFile {
    std::string path;    // its host path
    std::string shown;   // its name as the user wrote it, or the default song's host path
    bool named = false;  // named on the command line (else the default song)
    // Why it could not be opened or read ("No such file or directory"), or
    // empty when it can be.
    std::string problem;
    int64_t size = -1;  // its size in bytes, when it is there
};

// The program's file for `program_args`, the host's answer about it
// included: the first argument when it ends in .bgm, .efs or .gxp (in any
// case), else the default song.
SongFile song_file(const std::vector<std::string>& program_dirs,
                   const std::vector<std::string>& program_args);

// "'NAME' is not a song, effect or FM sound file: ..." when the first
// argument names a file that is not one, and the default song is played in
// its place; else empty.
std::string not_a_song_warning(const std::vector<std::string>& program_args, const SongFile& file);

// The line for the user when the program has ended with `exit_code`, with
// `printed` the end of what it printed (its console's bytes and its
// standard output's, in the order written): why it refused the file, naming
// it, or what its usage screen is. Empty when it ended without a message.
std::string end_message(int exit_code, const std::vector<std::string>& program_args,
                        std::string_view printed, const SongFile& file);

// The last bytes the program printed, enough for its longest message: what
// end_message reads, kept in a bounded space however long the run.
class PrintedTail {
public:
    void add(std::string_view bytes);
    const std::string& text() const { return text_; }

private:
    static constexpr size_t kKept = 256;
    std::string text_;
};

}  // namespace front
