// The display chosen and fed: the terminal's text, the window's screen, the
// console file and the screenshot (see display.h).
#include "front/display/display.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "front/display/screen_pixels.h"
#include "front/display/screenshot.h"
#include "front/display/terminal.h"
#include "front/report.h"
#include "front/run_files.h"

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

bool speed_digit(const std::string& a) {
    return a.size() == 1 && a[0] >= '0' && a[0] <= '9';
}

bool usage_switch(const std::string& a) {
    return a == "-?" || a == "/?";
}

}  // namespace

std::string window_title(const std::vector<std::string>& program_args) {
    for (const std::string& a : program_args) {
        if (!speed_digit(a) && !usage_switch(a)) {
            return "warbloom - " + a;
        }
    }
    return "warbloom - warbloom.bgm";
}

std::vector<std::string> with_dropped_file(const std::vector<std::string>& program_args,
                                           const std::string& file) {
    std::error_code failed;
    std::string path = std::filesystem::proximate(file, failed).string();
    if (failed || path.size() >= file.size()) {
        path = file;
    }
    std::vector<std::string> args;
    bool placed = false;
    for (const std::string& a : program_args) {
        if (usage_switch(a)) {
            continue;
        }
        if (!placed && !speed_digit(a)) {
            args.push_back(path);
            placed = true;
        } else {
            args.push_back(a);
        }
    }
    if (!placed) {
        args.insert(args.begin(), path);
    }
    return args;
}

bool Display::choose(const HostSettings& settings, const std::vector<std::string>& program_args,
                     bool pc98, std::string& error) {
    // The console's bytes as this kind's console means them.
    screen_.set_dosv(!pc98);
    console_text_.set_dosv(!pc98);
    if (window_.is_open()) {
        // The next run, in the window of the last.
        window_.set_title(window_title(program_args));
        window_.set_ended(false);
        window_.set_status("", "");
        volume_control_ = nullptr;
        // A fresh machine's screen: plain attributes, the cursor shown, the
        // screen cleared and the cursor home (the console's own sequences).
        screen_.feed("\x1b[0m\x1b[>5l\x1b*");
        finished_ = false;
        return true;
    }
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
    if (!console_file_name_.empty() && !console_file_.is_open() &&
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
    if (const int steps = window_.take_volume_steps(); steps != 0 && volume_control_) {
        volume_ = volume_control_(volume_ + steps * kVolumeStep);
        window_.notice("volume " + std::to_string(volume_));
    }
    if (next_file_.empty()) {
        next_file_ = window_.take_dropped();
    }
    return window_.close_asked() || !next_file_.empty();
}

void Display::linger(int status, bool by_signal) {
    if (!window_.is_open() || by_signal || !next_file_.empty()) {
        return;
    }
    window_.show(screen_, font_);
    const uint64_t keys = window_.keys_pressed();
    const uint64_t closes = window_.closes_asked();
    const bool held = status != 0 && !window_.close_asked();
    if (held) {
        std::string why = last_told();
        if (why.empty()) {
            why = "warbloom has ended (exit status " + std::to_string(status) + ")";
            std::fprintf(stderr, "%s\n", why.c_str());
        }
        window_.set_status(why, "press a key or close the window");
        window_.set_ended(true);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kClosingMs);
    for (;;) {
        window_.poll(EventSink());
        next_file_ = window_.take_dropped();
        if (!next_file_.empty() || window_.keys_pressed() != keys ||
            window_.closes_asked() != closes ||
            (!held && std::chrono::steady_clock::now() >= until)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string Display::take_next_file() {
    std::string file;
    file.swap(next_file_);
    return file;
}

bool Display::finish(std::string& error) {
    if (finished_) {
        return true;
    }
    finished_ = true;
    if (!next_file_.empty()) {
        return true;  // the window and the console file go on to the next run
    }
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
        // To the file staged for it (front/run_files.h), named as the user gave it.
        const std::string file = output_path(screenshot_);
        ok = write_png(file, rgb, TextScreen::kWidth, TextScreen::kHeight, error);
        if (!ok && file != screenshot_) {
            const size_t at = error.find(file);
            if (at != std::string::npos) {
                error.replace(at, file.size(), screenshot_);
            }
        }
    } else {
        window_.show(screen_, font_);
    }
    window_.close();
    return ok;
}

}  // namespace front
