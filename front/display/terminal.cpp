// Raw mode, mouse reporting, and the terminal put back on every way out.
#include "front/display/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace front {
namespace {

// The terminal in raw mode, for the signal handlers and the exit handler:
// its file, the modes found, and whether raw mode is on now. Set before raw
// mode goes on, so that a signal arriving half-way still puts it back.
int g_fd = -1;
termios g_found;
volatile sig_atomic_t g_raw = 0;

// Writes all of `s`; async-signal-safe.
void write_fully(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the terminal has gone
        }
        s.remove_prefix(static_cast<size_t>(n));
    }
}

// What the console's text left on the terminal.
bool g_cursor_hidden = false;
std::string g_attributes;  // the last "\x1b[...m", or empty

void restore_at_exit() {
    Terminal::restore_for_signal();
}

}  // namespace

termios Terminal::raw_modes(const termios& found) {
    termios t = found;
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 0;  // a read returns at once, with what there is
    t.c_cc[VTIME] = 0;
    return t;
}

bool Terminal::enter(int fd, std::string& error) {
    if (fd_ >= 0 || g_fd >= 0) {
        error = "the terminal is in raw mode already";
        return false;
    }
    termios found;
    if (!::isatty(fd) || ::tcgetattr(fd, &found) != 0) {
        error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return false;
    }
    g_found = found;
    g_fd = fd;
    g_raw = 1;
    g_cursor_hidden = false;
    g_attributes.clear();
    const termios raw = raw_modes(found);
    // Input typed before the program started is not the program's.
    if (::tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
        error = std::string("cannot put the terminal into raw mode: ") + std::strerror(errno);
        g_raw = 0;
        ::tcsetattr(fd, TCSANOW, &found);
        g_fd = -1;
        return false;
    }
    fd_ = fd;
    static bool at_exit = false;
    if (!at_exit) {
        at_exit = true;
        std::atexit(restore_at_exit);  // for a way out that skips the destructors
    }
    start_reporting();
    return true;
}

void Terminal::note_console_text(std::string_view text) {
    for (size_t at = text.find('\x1b'); at != std::string_view::npos;
         at = text.find('\x1b', at + 1)) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("\x1b[?25l")) {
            g_cursor_hidden = true;
        } else if (rest.starts_with("\x1b[?25h")) {
            g_cursor_hidden = false;
        } else if (rest.starts_with("\x1b[")) {
            size_t end = 2;
            while (end < rest.size() &&
                   (std::isdigit(static_cast<unsigned char>(rest[end])) || rest[end] == ';')) {
                ++end;
            }
            if (end < rest.size() && rest[end] == 'm') {
                g_attributes.assign(rest.substr(0, end + 1));
            }
        }
    }
}

std::string Terminal::console_modes() {
    std::string modes = g_cursor_hidden ? "\x1b[?25l" : "";
    if (g_attributes != "\x1b[m" && g_attributes != "\x1b[0m") {
        modes += g_attributes;
    }
    return modes;
}

void Terminal::start_reporting() {
    const WindowSize w = window();
    std::string on(kMouseOn);
    if (w.xpixels != 0 && w.ypixels != 0) {
        on += kPixelsOn;
        ++queries_sent_;
    }
    write_fully(fd_, on);
}

void Terminal::leave() {
    if (fd_ < 0) {
        return;
    }
    restore_for_signal();
    g_fd = -1;
    fd_ = -1;
}

void Terminal::resume() {
    if (fd_ < 0) {
        return;
    }
    const termios raw = raw_modes(g_found);
    g_raw = 1;
    ::tcsetattr(fd_, TCSAFLUSH, &raw);
    start_reporting();
    write_fully(fd_, console_modes());
}

bool Terminal::restore_for_signal() {
    if (g_raw == 0 || g_fd < 0) {
        return false;
    }
    g_raw = 0;
    const int saved_errno = errno;
    write_fully(g_fd, kRestore);
    // After the output has gone; what has come in unread is dropped.
    ::tcsetattr(g_fd, TCSAFLUSH, &g_found);
    errno = saved_errno;
    return true;
}

WindowSize Terminal::window() const {
    WindowSize w;
    winsize ws{};
    if (fd_ >= 0 && ::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col != 0 && ws.ws_row != 0) {
        w.cols = ws.ws_col;
        w.rows = ws.ws_row;
        w.xpixels = ws.ws_xpixel;
        w.ypixels = ws.ws_ypixel;
    }
    return w;
}

}  // namespace front
