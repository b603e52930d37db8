// The signals that end or suspend the program. SIGTERM, SIGHUP, SIGINT and
// every other signal whose default is to end the process without a core
// (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, the real-time
// signals) leave a flag (the first one; a second one ends the process at
// once, the terminal put back). SIGPIPE and SIGXFSZ, which come with a
// write that fails, only leave the flag: the write's error is reported.
// SIGQUIT, SIGXCPU, SIGPROF (unless a profiler has it) and SIGTRAP ask for
// the end as those do, so that the outputs are completed, and then end the
// process as they would (a core). SIGTSTP, SIGTTIN and SIGTTOU put the
// terminal back before the process stops, and SIGCONT says that raw mode is
// wanted again. The crash signals, and a second end signal, put the
// terminal back, remove the outputs' staged files (front/run_files.h) and
// then take their course. A signal ignored when the program started (as
// under nohup) stays ignored.
#pragma once

#include <csignal>

namespace front {

namespace signal_flags {
// Set by the handlers; read at every idle point of the machine, so read in place.
extern volatile std::sig_atomic_t end_signal;
}  // namespace signal_flags

// Takes the signals, from now until give_back_signals().
void take_signals();
// Gives back the actions found, and forgets the end signal received.
void give_back_signals();

// The first signal that asked for the end since the signals were taken, or 0.
inline int received_end_signal() {
    return signal_flags::end_signal;
}
// True, once, after the process was continued (or a stop did not happen).
bool take_continued();
// True, once, after the terminal's window changed size (SIGWINCH).
bool take_window_changed();

// Ends the process by `sig` as if no handler had taken it (for the end of
// main after an orderly shutdown asked for by that signal).
[[noreturn]] void end_by_signal(int sig);

}  // namespace front
