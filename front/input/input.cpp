// The input sources wired to the machine: the terminal, an input trace, the
// time limit, and the way out that the signals ask for.
#include "front/input/input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "front/input/signals.h"
#include "front/report.h"

namespace front {
namespace {

using host::monotonic_ns;

// The terminal is read at most this often (in fast mode the machine idles
// far more often than the terminal has anything to say).
constexpr int64_t kReadEveryNs = 4000000;

// How often the input is looked at in machine time, also while the program
// never idles (a step wait of 0): well within a displayed frame.
constexpr uint32_t kServicesPerSecond = 100;

// A file of our own on the terminal, for reading and writing: standard
// input's terminal, or else the controlling terminal. Its reads never wait,
// whatever the terminal's modes (they are not raw while the process is
// stopped, or when a stop did not happen); being our own, that leaves
// standard input as it is.
int open_terminal(std::string& error) {
    constexpr int kFlags = O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    if (::isatty(STDIN_FILENO)) {
        fd = ::open("/proc/self/fd/0", kFlags);
        const char* name = fd < 0 ? ::ttyname(STDIN_FILENO) : nullptr;
        if (name != nullptr) {
            fd = ::open(name, kFlags);
        }
        if (fd < 0) {
            error =
                std::string("cannot open the terminal of standard input: ") + std::strerror(errno);
        }
        return fd;
    }
    fd = ::open("/dev/tty", kFlags);
    if (fd < 0) {
        error = "no terminal to read the keyboard and mouse from (standard input is not one)";
    }
    return fd;
}

}  // namespace

// The terminal

bool TerminalSource::start(int fd, std::string& error) {
    if (!terminal_.enter(fd, error)) {
        return false;
    }
    parser_.set_window(terminal_.window());
    return true;
}

size_t TerminalSource::read_all() {
    char buf[512];
    size_t total = 0;
    for (;;) {
        ssize_t n = ::read(terminal_.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return total;
        }
        parser_.feed(std::string_view(buf, static_cast<size_t>(n)));
        total += static_cast<size_t>(n);
    }
}

size_t TerminalSource::poll(int64_t now_ns) {
    if (!terminal_.entered()) {
        return 0;
    }
    const size_t n = read_all();
    if (parser_.escape_pending()) {
        if (n > 0) {
            escape_since_ = now_ns;  // the escape byte came last: wait for what follows
        } else if (now_ns - escape_since_ >= kEscapeWaitNs) {
            parser_.expire_escape();
        }
    }
    return n;
}

void TerminalSource::window_changed() {
    parser_.set_window(terminal_.window());
}

void TerminalSource::resume() {
    terminal_.resume();
    parser_.set_window(terminal_.window());
}

void TerminalSource::finish() {
    if (!terminal_.entered()) {
        return;
    }
    const int64_t deadline = monotonic_ns() + int64_t{kAnswerWaitMs} * 1000000;
    while (parser_.device_answers() < terminal_.queries_sent()) {
        const int64_t left_ms = (deadline - monotonic_ns()) / 1000000;
        pollfd p{terminal_.fd(), POLLIN, 0};
        if (left_ms <= 0 || ::poll(&p, 1, static_cast<int>(left_ms)) <= 0 || read_all() == 0) {
            break;
        }
    }
    terminal_.leave();
}

// The whole input

InputSource chosen_input(const HostSettings& settings) {
    if (settings.input != InputSource::automatic) {
        return settings.input;
    }
    return ::isatty(STDIN_FILENO) ? InputSource::terminal : InputSource::none;
}

bool Input::start(host::Machine& machine, const HostSettings& settings, std::string& error,
                  int terminal_fd) {
    machine_ = &machine;
    events_ = std::make_unique<UserEvents>(
        machine, [this](const TraceEvent& e, uint64_t tick) { record_.write(e, tick); });
    const InputSource source = chosen_input(settings);
    auto trace = std::make_shared<std::string>();
    if (source == InputSource::file && !load_trace_text(settings.input_file, *trace, error)) {
        return false;
    }
    if (source == InputSource::file) {
        host::Machine* m = &machine;
        play_trace(std::move(trace), machine, [this, m, shared = shared_](const TraceEvent& e) {
            if (shared->active) {
                events_->now(e);
            } else {
                apply_event(e, *m);
            }
        });
    }
    take_signals();
    signals_taken_ = true;
    if (source == InputSource::terminal) {
        int fd = terminal_fd;
        if (fd < 0) {
            fd = terminal_fd_ = open_terminal(error);
        }
        terminal_ = std::make_unique<TerminalSource>(machine);
        terminal_->parser().set_sink([this](const TraceEvent& e) { events_->at_next_frame(e); });
        if (fd < 0 || !terminal_->start(fd, error)) {
            finish();
            return false;
        }
    }
    // The record last: a run that cannot start leaves the file as it was.
    if (!settings.record_file.empty() &&
        !record_.open(settings.record_file, machine.kind(), error)) {
        finish();
        return false;
    }
    if (settings.time_limit_ns) {
        machine.at_time(ticks_at(*settings.time_limit_ns, machine.tone_clock_hz()),
                        [this, shared = shared_] {
                            if (shared->active && !shared->end) {
                                shared->end = true;
                                events_->now(TraceEvent::typed(kEndKey));
                            }
                        });
    }
    // In real time the machine's clock starts when the program first waits:
    // until then the host's own work (the files read, the terminal set up)
    // takes no machine time, as in a replay, so that the program's frames
    // fall the same in both.
    const bool real_time = machine.clock_mode() == host::ClockMode::kRealTime;
    if (real_time) {
        machine.set_clock_mode(host::ClockMode::kFast);
        clock_waits_ = true;
    }
    real_time_ = real_time;
    note_late_ = real_time && record_.is_open();  // a late host matters to a record
    machine.time().set_idle_hook(host::Hook{&Input::idle, this});
    if (terminal_ || window_fd_ >= 0) {
        machine.time().set_wait_hook({&Input::wait_hook, this});
    }
    // A program that waits without idling (a loop that only polls) still
    // hears the terminal and the signals: in real time, and whenever the
    // terminal or a window is read, the same service runs every 10 milliseconds of
    // machine time too. A session in fast mode from a trace keeps only its own events.
    if (terminal_ || window_poll_ || real_time) {
        schedule_service();
    }
    return true;
}

void Input::schedule_service() {
    host::Machine* m = machine_;
    m->at_time(m->now() + m->tone_clock_hz() / kServicesPerSecond, [this, shared = shared_] {
        if (shared->active) {
            service();
            schedule_service();
        }
    });
}

void Input::idle(void* input) {
    auto* in = static_cast<Input*>(input);
    if (in->clock_waits_) {
        // Only a wait starts the clock, not the service that runs on
        // machine time: that may come while the program still loads,
        // which takes machine time of its own.
        in->clock_waits_ = false;
        in->machine_->set_clock_mode(host::ClockMode::kRealTime);
    }
    if (in->note_late_) {
        in->note_late_host();
    }
    in->service();
}

void Input::service() {
    // Nothing to look at, the usual case in fast mode: no signal, no
    // failed output, no terminal or window to read, no end under way.
    if (received_end_signal() == 0 && !output_failed() && !terminal_ && !window_poll_ &&
        !shared_->end) {
        return;
    }
    if (received_end_signal() != 0 && end_signal_ == 0) {
        end_signal_ = received_end_signal();
        shared_->end = true;
    }
    if (output_failed()) {
        shared_->end = true;  // an output that fails ends the run in its own order
    }
    if (terminal_) {
        if (take_continued()) {
            terminal_->resume();
        }
        if (take_window_changed()) {
            terminal_->window_changed();
        }
        const int64_t now = monotonic_ns();
        if (terminal_ready_ || now - last_read_ns_ >= kReadEveryNs) {
            last_read_ns_ = now;
            const size_t n = terminal_->poll(now);
            if (n != 0) {
                terminal_wakes_ = true;
            } else if (terminal_ready_) {
                terminal_wakes_ = false;  // readable with nothing to read: hung up
            }
            terminal_ready_ = false;
        }
    }
    if (window_poll_) {
        const int64_t now = monotonic_ns();
        if (window_ready_ || now - last_window_ns_ >= kReadEveryNs) {
            last_window_ns_ = now;
            window_ready_ = false;
            window_poll_(now);
        }
    }
    if (shared_->end && machine_->dos().keys_waiting() == 0) {
        events_->now(TraceEvent::typed(kEndKey));
    }
}

bool Input::wait(int64_t ns) {
    pollfd watched[2];
    nfds_t count = 0;
    int terminal_at = -1;
    int window_at = -1;
    if (terminal_ && terminal_wakes_ && terminal_->terminal().entered()) {
        terminal_at = static_cast<int>(count);
        watched[count++] = pollfd{terminal_->terminal().fd(), POLLIN, 0};
    }
    if (window_fd_ >= 0) {
        window_at = static_cast<int>(count);
        watched[count++] = pollfd{window_fd_, POLLIN, 0};
    }
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    const int ready = ::ppoll(watched, count, &timeout, nullptr);
    if (ready < 0) {
        return errno == EINTR;  // a signal: the idle point looks at it at once
    }
    if (ready == 0) {
        return false;
    }
    terminal_ready_ = terminal_at >= 0 && watched[terminal_at].revents != 0;
    window_ready_ = window_at >= 0 && watched[window_at].revents != 0;
    return true;
}

void Input::note_late_host() {
    if (!real_time_ || !record_.is_open()) {
        return;
    }
    // The program's frames: the vertical syncs, or on DOS/V the timer's interrupts.
    const uint64_t frames = host::is_pc98(machine_->kind()) ? machine_->board().frames()
                                                            : machine_->cpu().delivered(0x08);
    if (idled_ && frames > idle_frames_ + 1) {
        record_.note(machine_->now(), "the machine took " + std::to_string(frames - idle_frames_) +
                                          " frames at once (the host was late): the replay "
                                          "may differ from here");
    }
    idled_ = true;
    idle_frames_ = frames;
}

void Input::finish() {
    shared_->active = false;
    events_.reset();
    if (machine_ != nullptr) {
        machine_->time().set_idle_hook(host::Hook{});
        machine_->time().set_wait_hook({});
        machine_ = nullptr;
    }
    window_poll_ = nullptr;
    window_fd_ = -1;
    if (terminal_) {
        terminal_->finish();
        terminal_.reset();
    }
    if (terminal_fd_ >= 0) {
        ::close(terminal_fd_);
        terminal_fd_ = -1;
    }
    if (signals_taken_) {
        if (end_signal_ == 0) {
            end_signal_ = received_end_signal();
        }
        give_back_signals();
        signals_taken_ = false;
    }
    record_.close();
}

}  // namespace front
