// Where the console is shown: the terminal (UTF-8 text, as before there was
// a window), or a window of its own with the PC-9801's text screen
// (front/display/window_sdl.h); and the raw console bytes to a file, and a picture of
// the screen as the run ends, with either.
//
// --display=auto takes the window when there is a desktop that SDL2 can open
// and the console is not written to a file, else the terminal;
// --display=window says why it cannot open one and the run ends (exit 2).
// Without the font the window falls back to the terminal, saying so on
// standard error; a screenshot cannot be made without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/display/console_text.h"
#include "front/display/font.h"
#include "front/options.h"
#include "front/output_file.h"
#include "front/display/textscreen.h"
#include "front/input/trace.h"
#include "front/display/window_sdl.h"
#include "system/host/machine.h"

namespace front {

class Display {
public:
    Display() = default;
    ~Display() { finish(); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Chooses the display for `settings` and opens the window, titled after
    // the program's arguments (the file played). False, with `error`, when
    // the choice cannot be had.
    bool choose(const HostSettings& settings, const std::vector<std::string>& program_args,
                bool pc98, std::string& error);
    bool window() const { return window_.is_open(); }
    // The console's bytes from `machine` to the display (and the file).
    // False, with `error`, when the console file cannot be written.
    bool connect(host::Machine& machine, std::string& error);
    // One console byte to the display (what connect's sink does), for a sink
    // that looks at the bytes too.
    void console(uint8_t byte);
    // Looks at the window: its keys, motion and buttons to `sink` (when it is
    // set), the screen shown again when it changed. True once the window was
    // closed.
    bool service(int64_t now_ns, const EventSink& sink);
    // The screen shown in the window now, whatever its changes.
    void show() { window_.show(screen_, font_); }
    // The last text to the terminal, the console file closed (a failure of
    // either is reported, front/report.h), the picture written, the window
    // closed. False, with `error`, when the picture cannot be written (the
    // process then ends with exit status 2).
    bool finish(std::string& error);
    void finish() {
        std::string ignored;
        finish(ignored);
    }

    static constexpr int64_t kShowEveryNs = 16000000;  // about the display's frame rate

private:
    std::string console_file_name_;
    std::string screenshot_;
    bool terminal_shown_ = false;
    bool needs_screen_ = false;
    bool finished_ = false;
    OutputFile console_file_;
    int terminal_ = -1;
    const char* terminal_what_ = "cannot write the console to standard output";
    bool terminal_failed_ = false;  // nothing more is written there
    ConsoleDecoder console_text_;
    TextScreen screen_;
    Font font_;
    Window window_;
    int64_t shown_ns_ = 0;
};

// The window's title: "warbloom - " and the file played (the program's first
// argument that is no speed digit nor a usage switch, or the default song).
std::string window_title(const std::vector<std::string>& program_args);

}  // namespace front
