// The model's clockwork: one time-ordered queue of the chips' events, in
// ticks of the tone clock (the 8253's), and the narrow interface a chip has
// to the machine. A chip asks for a timer in counts of its own clock and is
// called back when that count is reached; it raises its interrupt request
// through its line. It never sees wall time.
//
// Periodic events are scheduled by absolute counts of the chip's clock from
// its origin, each converted to the first tone tick at or after it, so no
// rounding accumulates. Timers due at one tick fire in the order in which
// they were added: the machine's behaviour does not depend on the queue.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "system/host/pic8259.h"

namespace host {

// 128-bit products for the conversions between clocks. __int128 is an
// extension of GCC and clang; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 Uint128;

// A chip's interrupt request line: line `line` of one of the 8259s.
struct IrqLine {
    Pic8259* pic = nullptr;
    int line = 0;
    // A rising edge: the controller holds the request until it is served.
    void raise() const { pic->raise(line); }
};

// A call from a chip to the machine that wires it: `fn(ctx)`.
struct Hook {
    void (*fn)(void* ctx) = nullptr;
    void* ctx = nullptr;
    void operator()() const { fn(ctx); }
};

// A chip's own clock: `hz_num / hz_den` counts a second, count 0 at tone
// tick `origin`.
struct ChipClock {
    uint64_t hz_num;
    uint64_t hz_den = 1;
    uint64_t origin = 0;
};

class Clockwork {
public:
    using Fire = void (*)(void* chip);
    static constexpr uint64_t kNever = UINT64_MAX;

    explicit Clockwork(uint32_t tone_hz) : tone_hz_(tone_hz) {}

    uint32_t tone_hz() const { return tone_hz_; }
    uint64_t now() const { return now_; }
    // Time moves on to `t` (never back); the machine's advance does this.
    void set_now(uint64_t t) { now_ = t; }

    // A timer of `chip`: fire(chip) runs when the timer is due, and the
    // timer is then off until the chip sets it again.
    int add_timer(Fire fire, void* chip);
    // Due at tone tick `tick`; kNever turns it off.
    void set(int timer, uint64_t tick) {
        Slot& s = slots_[static_cast<size_t>(timer)];
        uint64_t was = s.due;
        s.due = tick;
        if (firing_) {
            // fire_due finds the earliest as it goes; a timer it has passed
            // already is looked at again at its end.
            if (static_cast<size_t>(timer) < firing_at_) {
                rescan_ = true;
            }
            return;
        }
        if (tick <= next_) {
            next_ = tick;
        } else if (was == next_) {
            find_next();  // the earliest moved later
        }
    }
    // Due at count `count` of `clock` (the first tone tick at or after it).
    void set(int timer, const ChipClock& clock, uint64_t count) {
        set(timer, tick_of(clock, count));
    }
    void cancel(int timer) { set(timer, kNever); }
    uint64_t due(int timer) const { return slots_[static_cast<size_t>(timer)].due; }

    // The tick of the earliest timer, or kNever.
    uint64_t next() const { return next_; }
    // Fires each timer due at or before now once, in the order added.
    void fire_due();

    // The first tone tick at or after count `count` of `clock`.
    uint64_t tick_of(const ChipClock& clock, uint64_t count) const {
        // count * den / num seconds: count * den * tone / num tone ticks, rounded up.
        Uint128 p = static_cast<Uint128>(count) * (clock.hz_den * tone_hz_);
        p += clock.hz_num - 1;
        if ((clock.hz_num & (clock.hz_num - 1)) == 0) {
            // A power-of-two clock (the real-time clock's crystal): a shift.
            return clock.origin + static_cast<uint64_t>(p >> __builtin_ctzll(clock.hz_num));
        }
        return clock.origin + static_cast<uint64_t>(p / clock.hz_num);
    }
    // The count of `clock` reached at tone tick `tick` (rounded down).
    uint64_t count_at(const ChipClock& clock, uint64_t tick) const;

    // A handful of chips, each with a timer or two.
    static constexpr size_t kMaxTimers = 8;

private:
    struct Slot {
        uint64_t due;
        Fire fire;
        void* chip;
    };
    void find_next() {
        uint64_t t = kNever;
        for (size_t i = 0; i < count_; ++i) {
            t = slots_[i].due < t ? slots_[i].due : t;
        }
        next_ = t;
    }

    uint32_t tone_hz_;
    uint64_t now_ = 0;
    uint64_t next_ = kNever;
    // While fire_due runs, the earliest is found as it goes: firing_at_ is
    // the timer it is at, rescan_ says that one before it was set.
    bool firing_ = false;
    bool rescan_ = false;
    size_t firing_at_ = 0;
    size_t count_ = 0;
    std::array<Slot, kMaxTimers> slots_{};
};

}  // namespace host
