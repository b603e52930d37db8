// The song checker (--check): a BGM, EFS or GXP file read by the program's
// own loaders on the machine model, and an account of what the program will
// make of it: every piece with its length, tempo and notes, and every place
// where the file does something its author probably did not mean.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/options.h"

namespace front {

// Something the loaders or the interpreter drop, skip or take otherwise
// than an author would expect, at a line and column of the file (both from
// 1; columns count bytes).
struct Finding {
    enum Kind {
        kDropped,      // text past a buffer, or past the bytes the loader reads
        kExtraPiece,   // a piece past the third on a line
        kIgnored,      // characters the interpreter or the effect loader skips
        kHashComment,  // a '#' after a note: a comment, not a sharp, in a BGM file
        kSemicolon,    // a ';' right after a number in an EFS file
        kOpenEffect,   // an effect without its closing 0
        kTooMany,      // songs past the sixteenth, effects past the sixteenth
        kTempo,        // a tempo outside 30..240
        kEmptyVoice,   // a voice without a note or rest
        kNumber,       // a length or a value that the program takes otherwise
        kRefusal,      // where the FM driver's reader refuses a GXP file
    };
    Kind kind;
    int line;
    int column;
    std::string text;
};

// One song, effect or FM song as the program plays it.
struct PieceInfo {
    int number = 0;
    std::string title;        // as the file gives it (BGM), else empty
    std::vector<int> voices;  // the parts (0..2) or voices (1..3) that hold a note or rest
    int values = 0;           // an effect's values
    uint64_t ticks = 0;       // engine ticks from its start to its end (BGM, EFS)
    double seconds[3] = {};   // pc98, pc98-8mhz, dosv
    int tempo_low = 0;        // the tempos it plays at
    int tempo_high = 0;
    std::string lowest, highest;  // its lowest and highest notes, with their frequencies
};

struct CheckResult {
    int exit_code = 0;          // 0 clean, 1 something dropped, ignored or refused, 2 unreadable
    std::string kind;           // "BGM", "EFS" or "GXP"
    std::string file_name;      // as the user named it, or the default song's host path
    bool default_song = false;  // no file named: the program's default song
    std::string message;        // the program's own message for a refused file (its bytes)
    std::string meaning;        // that message in English
    int piece_count = 0;        // the pieces the program can select
    std::vector<PieceInfo> pieces;
    std::vector<Finding> findings;
    std::string internal;  // where the checker's reading and the program's differ
};

// Checks the file the program would load with `program_args` (argument 0
// first) on a fresh machine of `settings.machine`, with the FM driver as
// `settings.fm_driver` says. The logic's state must be as a freshly started
// program has it.
CheckResult check_file(const std::vector<std::string>& program_args, const HostSettings& settings);

// The report as the Linux program prints it, in UTF-8.
std::string check_report(const CheckResult& result);

// --check: the report on standard output; the exit code.
int check_main(const std::vector<std::string>& program_args, const HostSettings& settings);

}  // namespace front
