// Input traces: a session's mouse and keyboard written down, so that it can
// be replayed exactly.
//
// A trace is a text file of one event per line:
//
//     TIME EVENT ARGUMENTS
//
//     # the mouse moves right, the left button is held, then q ends the loop
//     0.500  move 40 0
//     0.518  move 40 -10
//     1.000  buttons L
//     2.000  buttons -
//     3.250  key q
//     3.250  key 0x0D       # a byte by its number: Enter
//
// TIME is machine time in seconds from the machine's start: whole seconds,
// optionally a point and up to 9 decimals (up to 9 digits before the point).
// It is turned into the nearest tick of the machine's tone clock. Times never
// decrease; events at the same time happen in the order of the file.
//
// The events:
//
//     move DX DY      DX and DY bus-mouse counts (right and down positive,
//                     -32768 to 32767) are added to the mouse's counters at
//                     that time, in one step. The counters hold what the
//                     mouse moved since the program last read them, once a
//                     displayed frame, and saturate at -128 and 127 as the
//                     hardware's do: a larger motion within one frame counts
//                     as 127 (or -128). Spread a long motion over several
//                     frames (about 17.7 ms apart) to have all of it counted.
//     buttons B       the buttons held from that time: L (left), R (right),
//                     LR (both) or - (none).
//     key C           a key typed: C is one printable character (! to ~), or
//                     a byte by its number, 0x00 to 0xFF (0x20 for the space,
//                     0x0D for Enter, 0x1B for Escape).
//
// Words are separated by spaces or tabs. A line whose first word begins
// with # is a comment, and so is the rest of a line after an event's
// arguments when it begins with #. Blank lines are ignored; a carriage
// return at the end of a line is ignored too.
//
// A bad line is an error that names its line number: the whole trace is
// refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {
class Machine;
}

namespace front {

struct TraceEvent {
    enum class Kind { move, buttons, key };
    uint64_t time_ns = 0;  // machine time from the start, in nanoseconds
    Kind kind = Kind::move;
    int dx = 0, dy = 0;                // move
    bool left = false, right = false;  // buttons
    uint8_t key = 0;                   // key
    int line = 0;                      // where the event is written
    bool operator==(const TraceEvent&) const = default;
};

struct TraceError {
    int line = 0;
    std::string message;
};

// Reads "S" or "S.FFF..." (up to 9 digits either side of the point) as
// nanoseconds.
bool parse_seconds(std::string_view text, uint64_t& nanoseconds);
// The tick of a clock of `hz` nearest to `nanoseconds`.
uint64_t ticks_at(uint64_t nanoseconds, uint32_t hz);

// Reads a whole trace. False at the first bad line, with its number and
// what is wrong with it.
bool parse_trace(std::string_view text, std::vector<TraceEvent>& events, TraceError& error);
// Reads the trace in file `path`. False with `error` ("PATH:LINE: what",
// or why the file cannot be read).
bool load_trace(const std::string& path, std::vector<TraceEvent>& events, std::string& error);

// Schedules every event at its tick on `machine`, so the session runs the
// same in either clock mode; in fast mode time stops at each event exactly.
void play_trace(const std::vector<TraceEvent>& events, host::Machine& machine);

}  // namespace front
