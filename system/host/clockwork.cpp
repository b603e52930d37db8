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
    firing_ = true;
    rescan_ = false;
    uint64_t t = kNever;
    for (size_t i = 0; i < count_; ++i) {
        Slot& s = slots_[i];
        if (s.due <= now_) {
            firing_at_ = i;
            s.due = kNever;
            s.fire(s.chip);
        }
        t = s.due < t ? s.due : t;
    }
    firing_ = false;
    firing_at_ = 0;
    if (rescan_) {
        find_next();
    } else {
        next_ = t;
    }
}

uint64_t Clockwork::count_at(const ChipClock& clock, uint64_t tick) const {
    if (tick < clock.origin) {
        return 0;
    }
    Uint128 p = static_cast<Uint128>(tick - clock.origin) * clock.hz_num;
    return static_cast<uint64_t>(p / (static_cast<Uint128>(clock.hz_den) * tone_hz_));
}

}  // namespace host
