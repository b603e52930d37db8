// What the terminal sends, turned into the machine's input: keys into the
// DOS keyboard buffer, xterm mouse reports into bus-mouse motion counts and
// button levels.
//
// Mouse reports are the SGR ones, "ESC [ < b ; x ; y M" (pressed, or moved)
// and "... m" (released), in character cells or, once the terminal has said
// that it reports pixels, in pixels; the older "ESC [ M b x y" form is taken
// too. The pointer's travel is counted as every input counts it
// (front/input/machine_input.h): a sweep across the whole window is a sweep
// across the PC-9801's 640 x 400 screen.
//
// Keys: bytes pass as they are (Enter is CR, Ctrl-C is 03h), Backspace's DEL
// becomes the machine's Backspace, the cursor keys the machine's cursor keys
// (front/input/machine_input.h); other function keys are ignored. An
// escape byte on its own may begin a sequence whose rest is still on its way:
// it is the Escape key once the reader says that nothing followed it.
//
// What comes of it goes to the machine at once, or to a sink that decides
// when (the whole input records and times it, front/input/input.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "front/input/machine_input.h"
#include "front/input/trace.h"
#include "system/host/machine.h"

namespace front {

// The terminal window: in cells, and in pixels when the terminal says
// (0 when it does not).
struct WindowSize {
    unsigned cols = 80, rows = 25;
    unsigned xpixels = 0, ypixels = 0;
};

class TermInput {
public:
    explicit TermInput(host::Machine& machine);

    void set_window(const WindowSize& window);
    // Keys, motion and buttons to `sink` from now on (its events' times are
    // 0), instead of to the machine.
    void set_sink(EventSink sink) { sink_ = std::move(sink); }
    // Takes the terminal's bytes in any pieces: a sequence split between two
    // calls is read whole.
    void feed(std::string_view bytes);
    // True while a lone escape byte waits for what may follow it.
    bool escape_pending() const { return state_ == State::escape; }
    // Nothing followed the escape byte: it is the Escape key.
    void expire_escape();

    // Whether the terminal answered that it reports the mouse in pixels, and
    // how many answers to the device-attributes query it has given (that
    // query goes last, and every terminal answers it).
    bool pixel_reports() const { return pixel_reports_; }
    int device_answers() const { return device_answers_; }
    // The buttons as the machine has them.
    bool left() const { return left_; }
    bool right() const { return right_; }

    // The longest control sequence kept; a longer one is skipped.
    static constexpr size_t kMaxSequence = 32;

private:
    enum class State { ground, escape, csi, ss3, x10 };

    void ground(uint8_t byte);
    void csi_done(uint8_t final_byte);
    void cursor_key(uint8_t final_byte);
    void mouse_report(int code, int x, int y, bool release);
    void key(uint8_t byte);
    void key(NamedKey k);
    void emit(const TraceEvent& e);

    host::Machine& machine_;
    EventSink sink_;
    bool pc98_;
    State state_ = State::ground;
    std::string sequence_;  // the parameters and intermediates of the sequence being read
    bool overlong_ = false;
    WindowSize window_;
    bool pixel_reports_ = false;
    int device_answers_ = 0;
    bool have_position_ = false;
    int last_x_ = 0, last_y_ = 0;
    int remainder_x_ = 0, remainder_y_ = 0;  // in 1/extent of a count
    bool left_ = false, right_ = false;
};

}  // namespace front
