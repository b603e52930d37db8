// The model's clockwork: one time-ordered queue of the chips' events, in
// ticks of the tone clock (the 8253's), and the conversions between that
// clock and a chip's own. The machine owns it and moves its time; a chip
// reaches it only through the narrow interface of system/host/chip_host.h.
//
// Timers due at one tick fire in the order in which they were added: the
// machine's behaviour does not depend on the queue.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace host {

// 128-bit products for the conversions between clocks. __int128 is an
// extension of GCC and clang; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 Uint128;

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
        const size_t i = static_cast<size_t>(timer);
        const uint64_t was = slots_[i].due;
        if (tick == was) {
            return;  // as it was (a chip often sets its timer again to the same tick)
        }
        slots_[i].due = tick;
        if (firing_) {
            // While fire_due runs, the earliest is worked out again at its
            // end; the timer being fired setting itself ahead of every
            // other one keeps it at hand. Set later (or off), it leaves the
            // others as they were: none of them is due by now, and the end
            // of fire_due finds the earliest among them.
            if (i == next_index_) {
                if (tick < second_) {
                    next_ = tick;
                }
            } else {
                dirty_ = true;
            }
            return;
        }
        if (i == next_index_) {
            if (tick < second_) {
                next_ = tick;  // still the earliest
            } else {
                find_next();
            }
        } else if (tick < next_) {
            second_ = next_;  // the earliest until now is the second now
            next_ = tick;
            next_index_ = i;
        } else if (was == second_ && tick > was) {
            find_next();  // the second earliest moved later
        } else if (tick < second_) {
            second_ = tick;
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
    // The earliest timer (the first added of those due first), its tick,
    // and the earliest tick of every other timer.
    void find_next();
    void fire_from(size_t first);

    uint32_t tone_hz_;
    uint64_t now_ = 0;
    // The earliest due tick, the timer due then (the first added, when
    // several are), and the earliest due tick of every other timer: with
    // one timer due before every other, as a periodic chip's usually is,
    // firing and setting it again need no search.
    uint64_t next_ = kNever;
    size_t next_index_ = 0;
    uint64_t second_ = kNever;
    // While fire_due runs: the earliest is worked out again at its end
    // when a timer was set other than by the one timer being fired.
    bool firing_ = false;
    bool dirty_ = false;
    size_t count_ = 0;
    std::array<Slot, kMaxTimers> slots_{};
};

}  // namespace host
