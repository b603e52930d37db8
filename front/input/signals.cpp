// The signals that end or suspend the program: handlers that put the
// terminal back (with async-signal-safe calls) and leave flags, which the
// input's idle hook reads.
#include "front/input/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "front/display/terminal.h"
#include "front/run_files.h"

namespace front {

// The first signal that asked for the end.
volatile std::sig_atomic_t signal_flags::end_signal = 0;

namespace {

volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_window_changed = 0;

// Signals that ask for the end: the first is kept for the input, a second
// ends the process at once. Besides the user's, every other signal whose
// default is to end the process and that does not come from a fault of the
// process itself (the real-time ones too). SIGQUIT, SIGXCPU, SIGPROF and
// SIGTRAP are among them: the outputs are completed before the process
// ends by the signal (with its core, where it has one).
constexpr int kEndSignals[] = {
    SIGTERM,   SIGHUP, SIGINT,  SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGIO,  SIGQUIT, SIGXCPU, SIGPROF, SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Signals that come with a write that fails (a pipe without a reader, a
// file past its size limit): the write's error is what the run reports,
// so they only ask for the end, however often they come.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};
// Signals that stop the process.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct sigaction g_previous[NSIG];  // the actions found, by signal
bool g_taken[NSIG];

void set_default(int sig) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void on_end(int sig) {
    if (signal_flags::end_signal == 0) {
        signal_flags::end_signal = sig;
        return;
    }
    // Asked again while the program has not ended: end now, the outputs'
    // staged files removed. The signal, blocked while this runs, takes its
    // default course on return.
    Terminal::restore_for_signal();
    end_outputs_for_signal();
    set_default(sig);
    raise(sig);
}

void on_write(int sig) {
    if (signal_flags::end_signal == 0) {
        signal_flags::end_signal = sig;
    }
}

void on_stop(int);

void take_stop(int sig) {
    struct sigaction action = {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void on_stop(int sig) {
    const int saved_errno = errno;
    Terminal::restore_for_signal();
    set_default(sig);
    raise(sig);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here
    // Continued, or not stopped at all (the stop is dropped in a process
    // group without a shell to continue it): raw mode again either way.
    take_stop(sig);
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
    end_outputs_for_signal();  // what the run made is not known to be whole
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
    if (sig == SIGPROF && found.sa_handler != SIG_DFL) {
        return;  // a profiler's own
    }
    g_previous[sig] = found;
    g_taken[sig] = true;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void take_signals() {
    signal_flags::end_signal = 0;
    g_continued = 0;
    g_window_changed = 0;
    for (int sig : kEndSignals) {
        take(sig, on_end, true);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        take(sig, on_end, true);
    }
    for (int sig : kWriteSignals) {
        take(sig, on_write, true);
    }
    for (int sig : kStopSignals) {
        take(sig, on_stop, true);
    }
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
    signal_flags::end_signal = 0;
}

bool take_continued() {
    if (g_continued == 0) {
        return false;
    }
    g_continued = 0;
    return true;
}

bool take_window_changed() {
    if (g_window_changed == 0) {
        return false;
    }
    g_window_changed = 0;
    return true;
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
