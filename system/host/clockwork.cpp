// The clockwork's queue: a handful of timers, one per chip event, kept with
// the earliest due tick at hand.
#include "system/host/clockwork.h"

namespace host {

int Clockwork::add_timer(Fire fire, void* chip) {
    assert(count_ < kMaxTimers);
    slots_[count_] = Slot{kNever, fire, chip};
    return static_cast<int>(count_++);
}

void Clockwork::fire_due() {
    if (next_ > now_) {
        return;
    }
    firing_ = true;
    dirty_ = false;
    if (second_ > now_) {
        // One timer due: it fires, and usually sets itself again.
        const size_t i = next_index_;
        Slot& s = slots_[i];
        s.due = kNever;
        s.fire(s.chip);
        if (!dirty_) {
            // No other timer was set: none of them is due yet.
            firing_ = false;
            if (s.due != next_) {
                find_next();  // not set again ahead of every other timer
            }
            return;
        }
        // Those after it that are due now fire in the same round, as
        // they would in a round over every timer.
        fire_from(i + 1);
        return;
    }
    fire_from(0);
}

// Fires each timer from `first` on that is due at or before now, once, in
// the order added; then finds the earliest again.
void Clockwork::fire_from(size_t first) {
    firing_ = true;
    for (size_t i = first; i < count_; ++i) {
        Slot& s = slots_[i];
        if (s.due <= now_) {
            s.due = kNever;
            s.fire(s.chip);
        }
    }
    firing_ = false;
    find_next();
}

void Clockwork::find_next() {
    uint64_t first = kNever;
    uint64_t second = kNever;
    size_t index = 0;
    for (size_t i = 0; i < count_; ++i) {
        const uint64_t d = slots_[i].due;
        if (d < first) {
            second = first;
            first = d;
            index = i;
        } else if (d < second) {
            second = d;
        }
    }
    next_ = first;
    next_index_ = index;
    second_ = second;
}

uint64_t Clockwork::count_at(const ChipClock& clock, uint64_t tick) const {
    if (tick < clock.origin) {
        return 0;
    }
    Uint128 p = static_cast<Uint128>(tick - clock.origin) * clock.hz_num;
    return static_cast<uint64_t>(p / (static_cast<Uint128>(clock.hz_den) * tone_hz_));
}

}  // namespace host
