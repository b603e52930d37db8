// The display chosen and fed: the terminal's text, the window's screen, the
// console file and the screenshot (see display.h).
#include "front/display/display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "front/report.h"
#include "front/display/screen_pixels.h"
#include "front/display/screenshot.h"
#include "front/display/terminal.h"

namespace front {
namespace {

// The console device: the terminal. Without one, standard output.
int open_terminal() {
    if (::isatty(STDOUT_FILENO)) {
        return STDOUT_FILENO;
    }
    int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return fd >= 0 ? fd : STDOUT_FILENO;
}

}  // namespace

std::string window_title(const std::vector<std::string>& program_args) {
    for (const std::string& a : program_args) {
        const bool digit = a.size() == 1 && a[0] >= '0' && a[0] <= '9';
        if (!digit && a != "-?" && a != "/?") {
            return "warbloom - " + a;
        }
    }
    return "warbloom - warbloom.bgm";
}

bool Display::choose(const HostSettings& settings, const std::vector<std::string>& program_args,
                     bool pc98, std::string& error) {
    console_file_name_ = settings.console_file;
    screenshot_ = settings.screenshot_file;
    bool want_window = settings.display == DisplayKind::window;
    std::string why;
    if (settings.display == DisplayKind::automatic) {
        want_window = settings.console_file.empty() && Window::video_available(why);
    } else if (want_window && !Window::video_available(why)) {
        error = "cannot open a window: " + why;
        return false;
    }
    if (want_window || !screenshot_.empty()) {
        std::string font_error;
        if (!font_.load_unifont(font_error)) {
            if (!screenshot_.empty()) {
                error = "no screenshot without the font: " + font_error;
                return false;
            }
            std::fprintf(stderr, "warbloom: %s: the terminal shows the console instead\n",
                         font_error.c_str());
            want_window = false;
        }
    }
    if (want_window && !window_.open(window_title(program_args), pc98, why)) {
        if (settings.display == DisplayKind::window) {
            error = why;
            return false;
        }
        want_window = false;  // auto: the terminal, as without a desktop
    }
    needs_screen_ = want_window || !screenshot_.empty();
    terminal_shown_ = !want_window && console_file_name_.empty();
    return true;
}

bool Display::connect(host::Machine& machine, std::string& error) {
    if (!console_file_name_.empty() &&
        !console_file_.open(console_file_name_, "the console", error)) {
        return false;
    }
    if (terminal_shown_) {
        terminal_ = open_terminal();
        if (terminal_ != STDOUT_FILENO) {
            terminal_what_ = "cannot write the console to the terminal";
        }
        console_text_.set_colour(colour_wanted());  // NO_COLOR
        // A pipe or a file gets the text alone, without the terminal's sequences.
        console_text_.set_plain(::isatty(terminal_) == 0);
    }
    machine.set_console_sink([this](uint8_t b) { console(b); });
    return true;
}

void Display::console(uint8_t byte) {
    if (console_file_.is_open()) {
        console_file_.put(byte);
    }
    if (terminal_ >= 0) {
        const char c = static_cast<char>(byte);
        const std::string text = console_text_.feed(std::string_view(&c, 1));
        Terminal::note_console_text(text);  // what the terminal shows, for a stop and fg
        write_all(terminal_, text, terminal_what_, terminal_failed_);
    }
    if (needs_screen_) {
        screen_.put(byte);
    }
}

bool Display::service(int64_t now_ns, const EventSink& sink) {
    if (!window_.is_open()) {
        return false;
    }
    window_.poll(sink);
    if (now_ns - shown_ns_ >= kShowEveryNs) {
        shown_ns_ = now_ns;
        window_.show(screen_, font_);
    }
    return window_.close_asked();
}

bool Display::finish(std::string& error) {
    if (finished_) {
        return true;
    }
    finished_ = true;
    if (terminal_ >= 0) {
        write_all(terminal_, console_text_.finish(), terminal_what_, terminal_failed_);
        if (terminal_ != STDOUT_FILENO) {
            ::close(terminal_);
        }
        terminal_ = -1;
    }
    console_file_.close();
    bool ok = true;
    if (!screenshot_.empty()) {
        // The window's own picture when there is one, else the screen drawn.
        std::vector<uint8_t> rgb;
        if (!window_.picture(screen_, font_, rgb)) {
            rgb = to_rgb(draw_screen(screen_, font_));
        }
        ok = write_png(screenshot_, rgb, TextScreen::kWidth, TextScreen::kHeight, error);
    } else {
        window_.show(screen_, font_);
    }
    window_.close();
    return ok;
}

}  // namespace front
