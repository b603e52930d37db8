// What every input of the user gives the machine alike, from the terminal, the
// window or the web page: the keys that are no character as the machine's
// keyboard gives them, the pointer's travel over the screen shown as
// bus-mouse counts, and the events handed to the machine at its next frame
// and from there to whatever records the session.
//
// The keys: Enter 0Dh, Escape 1Bh, Backspace 08h, Tab 09h; the cursor keys
// on the PC-9801 the control codes 0Bh up, 0Ah down, 0Ch right, 08h left, on
// a PC/AT a 00h byte and the key's scan code. A letter with Ctrl is its
// control code.
//
// The pointer: a sweep across the screen shown is a sweep across the
// PC-9801's 640 x 400 screen, one count a pixel at the mouse service's usual
// ratio, the fractions of a count carried to the next travel. The travel is
// counted whole: the machine keeps its own limits where the real one does
// (the bus mouse's counters saturate until the program reads them; on DOS/V
// the program takes a count's range a frame from the driver and leaves the
// rest for the next), so a quick sweep on DOS/V is not cut short and a record
// holds the motion as the user made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "front/input/trace.h"
#include "system/host/machine.h"

namespace front {

// The keys that are no character.
enum class NamedKey { enter, escape, backspace, tab, up, down, right, left };

// The bytes the program reads for a key: one, or two on a PC/AT's cursor key.
struct KeyBytes {
    uint8_t bytes[2] = {};
    size_t size = 0;
    const uint8_t* begin() const { return bytes; }
    const uint8_t* end() const { return bytes + size; }
};
KeyBytes key_bytes(NamedKey key, bool pc98);

// A letter (either case) with Ctrl: its control code, 01h to 1Ah; 0 for any
// other character.
uint8_t control_code(char letter);

// The PC-9801 screen a window's width and height stand for, in counts.
constexpr int kScreenCountsAcross = 640;
constexpr int kScreenCountsDown = 400;

// `travel` units of the pointer (cells or pixels) as counts, where `extent`
// units are the screen's `screen` counts across (or down); `remainder`
// carries the fraction, in 1/extent of a count, from one travel to the next.
// Held to a move's range (TraceEvent), the fraction then dropped.
int pointer_counts(int travel, int screen, unsigned extent, int& remainder);

// Gives one event to the machine, now.
void apply_event(const TraceEvent& e, host::Machine& machine);

// The next tick at which the program reads the mouse and sees a key it waits
// for: its next frame (the PC-9801's vertical sync; on DOS/V the next rising
// edge of the timer's counter 0, which the program runs at the frame rate
// while it plays).
uint64_t next_frame_tick(host::Machine& machine);

// The user's events on their way to the machine: each given to it now, or at
// its next frame, and then to the record, at the tick the machine took it.
// Events still on their way when this ends go nowhere.
class UserEvents {
public:
    using Record = std::function<void(const TraceEvent& e, uint64_t tick)>;

    explicit UserEvents(host::Machine& machine, Record record = nullptr);
    ~UserEvents();
    UserEvents(const UserEvents&) = delete;
    UserEvents& operator=(const UserEvents&) = delete;

    void now(const TraceEvent& e);
    void at_next_frame(const TraceEvent& e);

private:
    struct Shared {
        host::Machine* machine;
        Record record;
        bool active = true;
        void deliver(const TraceEvent& e);
    };
    std::shared_ptr<Shared> shared_;
};

}  // namespace front
