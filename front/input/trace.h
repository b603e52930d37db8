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
//
// A trace written by the program (--record) has a comment heading that
// names the machine, then one event a line, each at the tick the machine
// took it: the time has as many decimals as that tick needs (at least 3),
// so that the tone clock's nearest tick to it is that tick again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front/output_file.h"
#include "system/host/machine.h"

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

    // The range of a move's counts.
    static constexpr int kLeastCount = -32768;
    static constexpr int kMostCount = 32767;

    // The events as the terminal, the window and the page give them: a
    // move's counts held to its range.
    static TraceEvent moved(int dx, int dy) {
        TraceEvent e;
        e.kind = Kind::move;
        e.dx = std::clamp(dx, kLeastCount, kMostCount);
        e.dy = std::clamp(dy, kLeastCount, kMostCount);
        return e;
    }
    static TraceEvent buttons_held(bool l, bool r) {
        TraceEvent e;
        e.kind = Kind::buttons;
        e.left = l;
        e.right = r;
        return e;
    }
    static TraceEvent typed(uint8_t byte) {
        TraceEvent e;
        e.kind = Kind::key;
        e.key = byte;
        return e;
    }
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

// Reads a trace's events one at a time, in the order of its lines. A word
// that a message quotes is quoted up to its first 32 bytes.
class TraceReader {
public:
    explicit TraceReader(std::string_view text) : rest_(text) {}
    // The next event into `e`: false at the end of the text, or at a bad
    // line, with its number and what is wrong with it in `error` (which is
    // left as it was at the end); nothing is read after a bad line.
    bool next(TraceEvent& e, TraceError& error);

private:
    std::string_view rest_;
    int number_ = 0;
    std::string_view previous_time_;  // as the event before wrote it
    uint64_t previous_ns_ = 0;
};

// Reads a whole trace. False at the first bad line, with its number and
// what is wrong with it.
bool parse_trace(std::string_view text, std::vector<TraceEvent>& events, TraceError& error);
// Reads the trace in file `path`: a regular file of at most kMaxTraceBytes,
// its text in `text` (in the room of the file), read through once so that a
// bad line refuses it. False with `error` ("PATH:LINE: what", or why the
// file cannot be read), unprintable bytes escaped.
constexpr uint64_t kMaxTraceBytes = uint64_t{64} << 20;
bool load_trace_text(const std::string& path, std::string& text, std::string& error);
// The same, every event in `events`.
bool load_trace(const std::string& path, std::vector<TraceEvent>& events, std::string& error);

// Machine time at tick `tick` of a clock of `hz`, as a trace writes it:
// seconds with 3 to 9 decimals, the fewest of those that ticks_at turns
// back into `tick`.
std::string seconds_text(uint64_t tick, uint32_t hz);
// An event's line in a trace, without the line end: "TIME EVENT ARGUMENTS".
std::string event_line(const TraceEvent& e, std::string_view time);

// What takes the events of a trace as they come due: by default the machine.
using EventSink = std::function<void(const TraceEvent&)>;

// Schedules every event at its tick on `machine`, so the session runs the
// same in either clock mode; in fast mode time stops at each event exactly.
// Each event goes to `sink` when it is given, else to the machine.
void play_trace(const std::vector<TraceEvent>& events, host::Machine& machine,
                EventSink sink = nullptr);
// The same for the text of a trace that load_trace_text took, read as it
// plays: each event only when the one before it has come, so that a long
// trace takes no more room than its text.
void play_trace(std::shared_ptr<const std::string> text, host::Machine& machine,
                EventSink sink = nullptr);

// A trace being written: every line goes to the file as it is written (one
// write each), so a session that is killed keeps all it had.
class TraceWriter {
public:
    // Creates (or empties) `path` and writes the heading for the machine
    // `kind`. False with `error` when the file cannot be written.
    bool open(const std::string& path, host::MachineKind kind, std::string& error);
    bool is_open() const { return file_.is_open(); }
    // Event `e`, at tick `tick` of the machine's tone clock.
    void write(const TraceEvent& e, uint64_t tick);
    // A comment line: "# TIME: text".
    void note(uint64_t tick, std::string_view text);
    // A write or the close that fails is reported (front/report.h) and the
    // file takes nothing more.
    void close() { file_.close(); }
    bool failed() const { return file_.failed(); }

private:
    void write_text(std::string_view text);

    OutputFile file_;
    uint32_t hz_ = 1;
};

}  // namespace front
