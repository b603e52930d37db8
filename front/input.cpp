#include "front/input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace front {
namespace {

using host::monotonic_ns;

// The terminal is read at most this often (in fast mode the machine idles
// far more often than the terminal has anything to say).
constexpr int64_t kReadEveryNs = 4000000;

// How often the input is looked at in machine time, also while the program
// never idles (a step wait of 0): well within a displayed frame.
constexpr uint32_t kServicesPerSecond = 100;

// ---- signals ----------------------------------------------------------------------
//
// The handlers only put the terminal back (with async-signal-safe calls) and
// leave flags; the idle hook does the rest.

volatile sig_atomic_t g_end_signal = 0;  // the first SIGTERM, SIGHUP or SIGINT
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_window_changed = 0;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct sigaction g_previous[NSIG];  // the actions found, by signal
bool g_taken[NSIG];

void set_default(int sig) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void on_end(int sig) {
    if (g_end_signal == 0) {
        g_end_signal = sig;
        return;
    }
    // Asked again while the program has not ended: end now. The signal,
    // blocked while this runs, takes its default course on return.
    Terminal::restore_for_signal();
    set_default(sig);
    raise(sig);
}

void on_quit(int sig) {
    Terminal::restore_for_signal();
    set_default(sig);
    raise(sig);
}

void on_stop(int);

void take_stop() {
    struct sigaction action = {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
}

void on_stop(int) {
    const int saved_errno = errno;
    Terminal::restore_for_signal();
    set_default(SIGTSTP);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
    // Continued, or not stopped at all (the stop is dropped in a process
    // group without a shell to continue it): raw mode again either way.
    take_stop();
    g_continued = 1;
    errno = saved_errno;
}

void on_continue(int) {
    g_continued = 1;
}

void on_window(int) {
    g_window_changed = 1;
}

void on_crash(int sig, siginfo_t* info, void*) {
    Terminal::restore_for_signal();
    sigaction(sig, &g_previous[sig], nullptr);
    if (info == nullptr || info->si_code <= 0) {
        raise(sig);  // sent: it reaches the handler found when this returns
    }
    // A fault comes again when the instruction is retried, to the handler found.
}

// Takes `sig` unless it was ignored when the program started (as under
// nohup), which it then stays.
void take(int sig, void (*handler)(int), bool keep_ignored) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction found;
    sigaction(sig, nullptr, &found);
    if (keep_ignored && found.sa_handler == SIG_IGN) {
        return;
    }
    g_previous[sig] = found;
    g_taken[sig] = true;
    sigaction(sig, &action, nullptr);
}

void take_signals() {
    g_end_signal = 0;
    g_continued = 0;
    g_window_changed = 0;
    for (int sig : kEndSignals) {
        take(sig, on_end, true);
    }
    take(SIGQUIT, on_quit, true);
    take(SIGTSTP, on_stop, true);
    take(SIGCONT, on_continue, false);
    take(SIGWINCH, on_window, false);
    for (int sig : kCrashSignals) {
        struct sigaction action = {};
        action.sa_sigaction = on_crash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(sig, &action, &g_previous[sig]);
        g_taken[sig] = true;
    }
}

void give_back_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (g_taken[sig]) {
            sigaction(sig, &g_previous[sig], nullptr);
            g_taken[sig] = false;
        }
    }
}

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

// ---- the terminal ---------------------------------------------------------------------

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

// ---- the whole input ------------------------------------------------------------------

InputSource chosen_input(const HostSettings& settings) {
    if (settings.input != InputSource::automatic) {
        return settings.input;
    }
    return ::isatty(STDIN_FILENO) ? InputSource::terminal : InputSource::none;
}

bool Input::start(host::Machine& machine, const HostSettings& settings, std::string& error,
                  int terminal_fd) {
    machine_ = &machine;
    const InputSource source = chosen_input(settings);
    if (source == InputSource::file) {
        std::vector<TraceEvent> events;
        if (!load_trace(settings.input_file, events, error)) {
            return false;
        }
        play_trace(events, machine);
    }
    take_signals();
    signals_taken_ = true;
    if (source == InputSource::terminal) {
        int fd = terminal_fd;
        if (fd < 0) {
            fd = terminal_fd_ = open_terminal(error);
        }
        terminal_ = std::make_unique<TerminalSource>(machine);
        if (fd < 0 || !terminal_->start(fd, error)) {
            finish();
            return false;
        }
    }
    if (settings.time_limit_ns) {
        host::Machine* m = &machine;
        machine.at_time(ticks_at(*settings.time_limit_ns, machine.tone_clock_hz()),
                        [m, shared = shared_] {
                            if (shared->active && !shared->end) {
                                shared->end = true;
                                m->type_key(kEndKey);
                            }
                        });
    }
    machine.set_idle_hook([this] { service(); });
    // A program that waits without idling (a loop that only polls) still
    // hears the terminal and the signals: in real time, and whenever the
    // terminal is read, the same service runs every millisecond of machine
    // time too. A session in fast mode from a trace keeps only its own events.
    if (terminal_ || machine.clock_mode() == host::ClockMode::kRealTime) {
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

void Input::service() {
    if (g_end_signal != 0 && end_signal_ == 0) {
        end_signal_ = g_end_signal;
        shared_->end = true;
    }
    if (terminal_) {
        if (g_continued != 0) {
            g_continued = 0;
            terminal_->resume();
        }
        if (g_window_changed != 0) {
            g_window_changed = 0;
            terminal_->window_changed();
        }
        const int64_t now = monotonic_ns();
        if (now - last_read_ns_ >= kReadEveryNs) {
            last_read_ns_ = now;
            terminal_->poll(now);
        }
    }
    if (shared_->end && machine_->keys_waiting() == 0) {
        machine_->type_key(kEndKey);
    }
}

void Input::finish() {
    shared_->active = false;
    if (machine_ != nullptr) {
        machine_->set_idle_hook(nullptr);
        machine_ = nullptr;
    }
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
            end_signal_ = g_end_signal;
        }
        give_back_signals();
        g_end_signal = 0;
        signals_taken_ = false;
    }
}

void end_by_signal(int sig) {
    std::fflush(nullptr);
    set_default(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    std::_Exit(128 + sig);  // a signal whose default is not to end the process
}

}  // namespace front
