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
//
// In the window the end of a run stays to be read: a run that ended by
// itself (the usage screen, an error) leaves the window open on its last
// screen, with why under it, until a key or a close; one the user ended
// shows its closing lines for a moment (kClosingMs; a key skips it). A song
// file dropped on the window ends the run, and the next run plays it in the
// same window, its screen fresh.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "front/display/console_text.h"
#include "front/display/font.h"
#include "front/display/textscreen.h"
#include "front/display/window_sdl.h"
#include "front/input/trace.h"
#include "front/options.h"
#include "front/output_file.h"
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
    // the choice cannot be had. Called again for the next run while the
    // window is open: the same window, titled anew, its screen fresh.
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
    // set), the screen shown again when it changed, the volume keys to the
    // volume control. True once the window was closed or a song file dropped
    // on it.
    bool service(int64_t now_ns, const EventSink& sink);
    // Readable while the window has keys, motion or buttons that service
    // has not taken yet (-1 without a window): a wait wakes on it.
    int events_fd() const { return window_.events_fd(); }
    // Sets the volume to the given one (0..100) and gives the volume taken:
    // for the volume keys, in steps of kVolumeStep.
    void set_volume_control(std::function<int(int)> control, int volume) {
        volume_control_ = std::move(control);
        volume_ = volume;
    }
    // The window at the run's end, with the program's exit status and whether
    // a signal asked for the end (the window then closes at once): open
    // until a key or a close when the run ended by itself (a status other than
    // 0, the window not closed), else the closing lines for kClosingMs. Either
    // way a song file dropped on it ends the wait.
    void linger(int status, bool by_signal);
    // The song file dropped on the window for the next run, taken, or empty.
    std::string take_next_file();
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
    static constexpr int kClosingMs = 1000;
    static constexpr int kVolumeStep = 10;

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
    std::function<int(int)> volume_control_;
    int volume_ = 0;
    std::string next_file_;  // dropped on the window: the next run's
};

// The window's title: "warbloom - " and the file played (the program's first
// argument that is no speed digit nor a usage switch, or the default song).
std::string window_title(const std::vector<std::string>& program_args);

// The next run's program arguments when `file` was dropped on the window:
// the file (by its path from the current directory when that is shorter) in
// place of the file argument, or before the others when there was none, and
// without the usage switches: a file dropped is one to play.
std::vector<std::string> with_dropped_file(const std::vector<std::string>& program_args,
                                           const std::string& file);

}  // namespace front
