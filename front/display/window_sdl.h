// The window: the PC-9801's text screen on the desktop through SDL2, and the
// keyboard and a captured mouse read from it.
//
// The screen is shown at an integer scale (the largest that fits; smaller
// than 640 x 400 only when the window is), in the middle of the window with
// its aspect kept, black around it; under it a strip of two text rows
// (640 x 32 at the same scale) holds the window's own lines, in the font's
// glyphs: why the run ended, a volume set, a file refused. The screen's
// pixels are the machine's alone. Alt+Enter toggles full screen: the
// desktop's own, or, where no window manager would act on that (an X display
// without one), the window made borderless to cover the display. The title
// names the file being played and says whether the mouse is captured and how
// to let it go.
//
// The mouse: a click in the window captures it (SDL's relative mode; the
// click itself goes nowhere); while captured, every unit of relative motion
// is one bus-mouse count and its buttons are the mouse's buttons. Ctrl+F10,
// or the window losing the focus, releases it, and neither reaches the
// program as a key. Uncaptured, the pointer's travel over the window counts
// as on the terminal (front/input/machine_input.h): a sweep across the screen
// shown is a sweep across the 640 x 400 counts. The motion of one look at the
// window comes as one move.
//
// Keys as the terminal gives them: printable ASCII as it stands, Ctrl with a
// letter its control code, Enter, Escape, Backspace, Tab and the cursor keys
// as the machine's (front/input/machine_input.h). The window's own keys never
// reach the program: Ctrl+F10, Alt+Enter, and Ctrl+F11 and Ctrl+F12 (the
// volume down and up, for the machine's side to take). A .bgm, .efs or .gxp
// file dropped on the window is kept for the machine's side to take; any
// other is refused with a line under the screen.
//
// The window lives in a thread of its own: its events are taken and its
// picture drawn and presented there, so that the machine's real time never
// waits for the desktop (a present can take the X server many milliseconds
// on a busy host). The machine's side only hands over the screen and takes
// the events gathered since it last looked.
//
// SDL2's library is loaded when a window is first looked for
// (front/sdl_library.h); when it cannot be, as without SDL2 in the build, the
// window never opens and says why.
//
// For the tests: with WARBLOOM_TEST_DROP set to a path, F9 in the window
// drops that path on it, through SDL's own drop event (an X server without a
// desktop has no way to drop a file).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front/display/font.h"
#include "front/display/textscreen.h"
#include "front/input/trace.h"

namespace front {

class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // True when there is a desktop (DISPLAY or WAYLAND_DISPLAY) and SDL2
    // (loaded now, when it was not yet) can open its video display; else
    // false, with why not.
    static bool video_available(std::string& why);

    // Opens the window, titled `title`. False, with `error`, when it cannot.
    // `pc98` chooses the cursor keys' codes.
    bool open(const std::string& title, bool pc98, std::string& error);
    bool is_open() const;
    // The window's events since the last look: keys, motion and buttons to
    // `sink` (when it is set), in the order they came; the motion between
    // two other events comes as one move.
    void poll(const EventSink& sink);
    // A descriptor that is readable while the window has events that poll
    // has not taken yet, for a wait to wake on; -1 when closed.
    int events_fd() const;
    // Whether the window was closed; whether it has the mouse.
    bool close_asked() const;
    bool captured() const;
    // Shows `screen` drawn with `font`, when it changed since it was last
    // shown (or the window needs it drawn again): the window's thread draws
    // a copy of it, this returns at once. `font` must outlive the window.
    void show(const TextScreen& screen, const Font& font);
    // The picture the window shows, as 640 x 400 RGB pixels (read back from
    // the window once it shows `screen`); false when the window cannot give
    // it. Waits for the window's thread.
    bool picture(const TextScreen& screen, const Font& font, std::vector<uint8_t>& rgb);
    void close();

    // The title's first part ("warbloom - FILE"); the window adds whether
    // the mouse is captured, or that the run has ended.
    void set_title(const std::string& title);
    void set_ended(bool ended);
    // The two lines under the screen (empty: none), until they are set again.
    void set_status(const std::string& first, const std::string& second);
    // A line under the screen for kNoticeMs, over the status lines.
    void notice(const std::string& line);
    static constexpr int kNoticeMs = 1500;

    // Since the window opened: the keys pressed (not the window's own keys,
    // a key's repeats or a modifier alone), and the times it was asked to
    // close.
    uint64_t keys_pressed() const;
    uint64_t closes_asked() const;
    // The volume keys pressed since the last look: +1 for each Ctrl+F12,
    // -1 for each Ctrl+F11.
    int take_volume_steps();
    // The song file last dropped on the window since the last look, or empty.
    std::string take_dropped();

    // The window's picture: the screen and the strip of two text rows under it.
    static constexpr int kStripHeight = 2 * TextScreen::kCellHeight;
    static constexpr int kCanvasHeight = TextScreen::kHeight + kStripHeight;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace front
