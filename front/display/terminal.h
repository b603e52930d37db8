// The terminal the program reads: raw mode with xterm mouse reporting while
// the program runs, and put back exactly as it was found on the way out.
//
// Raw mode: no echo, no line editing, no signals from keys (Ctrl-C, Ctrl-Z
// and Ctrl-\ arrive as the bytes 03h, 1Ah and 1Ch), no flow control, CR not
// turned into LF, and reads that return at once with what there is. Output
// processing is left as it was, so the program's text lines still start at
// the left margin.
//
// Mouse reporting: every motion, with or without a button held, in the SGR
// form. When the terminal gives its size in pixels, reports in pixels are
// asked for too, with a query whether the terminal took them and a
// device-attributes query after it, whose answer every terminal gives, so
// the answers are known to be complete.
//
// On the way out: mouse reporting off, the cursor shown, the attributes
// reset, and the modes found restored (input that has not been read, such as
// reports still on their way, discarded).
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "front/input/term_input.h"

namespace front {

class Terminal {
public:
    Terminal() = default;
    ~Terminal() { leave(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Raw mode and mouse reporting on the terminal `fd` (open for reading
    // and writing). False, with `error`, when `fd` is not a terminal, its
    // modes cannot be set, or another Terminal is in raw mode already.
    bool enter(int fd, std::string& error);
    // Back as found. Does nothing when not entered; the file stays open.
    void leave();
    // Raw mode and mouse reporting again after the process was stopped
    // (restore_for_signal put the terminal back for the stop).
    void resume();

    bool entered() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // How many times the queries were sent (once, and again at each resume).
    int queries_sent() const { return queries_sent_; }
    // The window's size as the terminal gives it now.
    WindowSize window() const;

    // The console text the program has shown on this terminal (after the
    // console decoding): whether it hid the cursor and its last attributes,
    // which resume() sets again, since putting the terminal back for a stop
    // showed the cursor and reset the attributes.
    static void note_console_text(std::string_view text);
    // What resume() writes after mouse reporting: "" or the cursor hidden
    // and the attributes as the console left them.
    static std::string console_modes();

    // What leave() does to the terminal, with async-signal-safe calls only,
    // for a signal handler; the Terminal stays entered, for resume(). True
    // when the terminal was in raw mode.
    static bool restore_for_signal();

    // The modes of raw mode, made from the modes found.
    static termios raw_modes(const termios& found);

    static constexpr std::string_view kMouseOn = "\x1b[?1003h\x1b[?1006h";
    static constexpr std::string_view kPixelsOn = "\x1b[?1016h\x1b[?1016$p\x1b[c";
    static constexpr std::string_view kRestore = "\x1b[?1016l\x1b[?1006l\x1b[?1003l\x1b[?25h\x1b[m";

private:
    void start_reporting();

    int fd_ = -1;
    int queries_sent_ = 0;
};

}  // namespace front
