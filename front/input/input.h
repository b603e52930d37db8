// The machine's user: keys and the mouse from the terminal or from an input
// trace, the time limit, and what the signals (front/input/signals.h) ask for.
//
// The terminal and the window are read as their input comes: in real time
// the machine's wait for the wall clock (host::TimeBase::WaitHook) waits on
// them too, ends as soon as either has something, and the idle point after
// it reads it at once. They are read at the machine's idle points besides
// (every few milliseconds while the program waits), and every 10 milliseconds
// of machine time. A time limit, and SIGTERM,
// SIGHUP or SIGINT, end the program the way a user does: a key is typed, and from then on a key is
// kept waiting in the keyboard buffer, so the improvisation ends even when the program empties the
// buffer first; the program then shuts down in its own order. A second such signal ends the process
// at once. SIGTSTP puts the terminal back before the process stops, and raw mode comes back when it
// continues. SIGQUIT and the crash signals put the terminal back and then take their course.
//
// The terminal's keys, motion and buttons reach the machine at its next frame (the PC-9801's
// vertical sync; on DOS/V the frame timer's next edge), where the program reads them. Every event
// the machine gets (from the terminal, a trace, the time limit or a signal) can be written to a
// trace as it comes, at the tick it came: a trace that replays the session in fast mode exactly,
// since in either clock mode the program sees each event with the same frames. For the same
// reason, in real time the machine's clock starts when the program first waits (or the input is
// first looked at): the host's work before that (reading files, setting up the terminal) takes no
// machine time, as in fast mode. A host that keeps the process from running for longer than
// about a frame lets the live machine take two frames before the program sees either: the
// record then says so in a comment, since from there its replay may differ.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front/display/terminal.h"
#include "front/input/machine_input.h"
#include "front/input/term_input.h"
#include "front/input/trace.h"
#include "front/options.h"
#include "system/host/machine.h"

namespace front {

// The terminal's keyboard and mouse, read on request.
class TerminalSource {
public:
    explicit TerminalSource(host::Machine& machine) : parser_(machine) {}

    // Raw mode and mouse reporting on `fd`, the terminal.
    bool start(int fd, std::string& error);
    // Reads what the terminal has sent and passes it on: the number of bytes
    // read. `now_ns` is the wall clock, to tell a lone Escape key from the
    // beginning of a sequence: an escape byte followed by nothing for
    // kEscapeWaitNs is the key.
    size_t poll(int64_t now_ns);
    // The window's size again (after SIGWINCH).
    void window_changed();
    // Raw mode again after a stop.
    void resume();
    // Waits a little for answers to the terminal queries still on their
    // way, so they do not reach the shell, then puts the terminal back.
    void finish();

    TermInput& parser() { return parser_; }
    const Terminal& terminal() const { return terminal_; }

    static constexpr int64_t kEscapeWaitNs = 50000000;
    static constexpr int kAnswerWaitMs = 200;

private:
    size_t read_all();

    Terminal terminal_;
    TermInput parser_;
    int64_t escape_since_ = 0;
};

class Input {
public:
    Input() = default;
    ~Input() { finish(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Connects the input chosen in `settings` to `machine`, sets the time
    // limit, creates the trace to record to and takes the signals. False,
    // with `error`, when the trace cannot be read, the record cannot be
    // written or the terminal cannot be used. The terminal is
    // standard input's (or the controlling terminal), or `terminal_fd` when
    // one is given (it stays open).
    bool start(host::Machine& machine, const HostSettings& settings, std::string& error,
               int terminal_fd = -1);
    // The terminal put back, the signals given back, the machine left alone.
    void finish();

    // A window looked at with the terminal (before start()): `poll` at the
    // idle points and the services, at most as often as the terminal is read
    // unless the window's input ended a wait.
    void set_window_poll(std::function<void(int64_t now_ns)> poll) {
        window_poll_ = std::move(poll);
    }
    // A descriptor readable while the window has input that `poll` has not
    // taken yet (-1: none), for the wait to wake on.
    void set_window_ready_fd(int fd) { window_fd_ = fd; }
    // Waits up to `ns` nanoseconds for the terminal or the window to have
    // input, or for a signal: true when one of them ended the wait early (the
    // next idle point then reads what came at once). The machine's real-time
    // wait while the input is connected.
    bool wait(int64_t ns);
    // An event from the window: to the machine at its next frame, as the
    // terminal's go.
    void window_event(const TraceEvent& e) {
        if (events_) {
            events_->at_next_frame(e);
        }
    }
    // The window was closed: the program ends as for SIGTERM (a key typed
    // and kept waiting), with its own exit code.
    void end_asked() { shared_->end = true; }

    // The signal that asked the program to end (SIGTERM, SIGHUP or SIGINT),
    // or 0.
    int end_signal() const { return end_signal_; }

    // The key that a time limit or a signal types.
    static constexpr uint8_t kEndKey = 0x1B;

private:
    struct Shared {
        bool active = true;  // until finish()
        bool end = false;    // a key is kept waiting from now on
    };

    // The machine's idle hook: the clock started in real time, a late host
    // noted, and the service.
    static void idle(void* input);
    static bool wait_hook(void* input, int64_t ns) { return static_cast<Input*>(input)->wait(ns); }
    // Signals, the terminal, and the key kept waiting: at every idle point.
    void service();
    // In real time, a note in the record when the machine took more than
    // one frame while the program waited once (the host was late).
    void note_late_host();
    void schedule_service();

    host::Machine* machine_ = nullptr;
    std::unique_ptr<UserEvents> events_;  // every event to the machine and the record
    std::unique_ptr<TerminalSource> terminal_;
    int terminal_fd_ = -1;  // opened here, closed at finish
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool signals_taken_ = false;
    int end_signal_ = 0;
    int64_t last_read_ns_ = 0;
    std::function<void(int64_t)> window_poll_;
    int window_fd_ = -1;
    int64_t last_window_ns_ = 0;
    // What ended the last wait early: read at the next idle point at once.
    bool terminal_ready_ = false;
    bool window_ready_ = false;
    // Whether the wait watches the terminal: not while it wakes the wait
    // with nothing to read (hung up), until a read gives bytes again.
    bool terminal_wakes_ = true;
    TraceWriter record_;
    bool clock_waits_ = false;  // real time, once the program first waits
    bool real_time_ = false;
    bool note_late_ = false;  // real time with a record: a late host is noted at the idle points
    bool idled_ = false;
    uint64_t idle_frames_ = 0;  // the frames at the last idle point
};

// Which input `settings` choose, with standard input as it is: the terminal
// when standard input is one, unless an option says otherwise.
InputSource chosen_input(const HostSettings& settings);

}  // namespace front
