// The pacing regulator: after each chunk of sound, whether real time waits
// for the device, runs ahead, or follows the wall clock, and whether the
// device has just run dry.
#include "front/sound/pacing.h"

namespace front {

LeadRegulator::LeadRegulator(size_t target, size_t band, size_t step)
    : target_(target),
      low_(target > band / 2 ? target - band / 2 : 0),
      high_(target + band / 2),
      step_(step) {}

bool LeadRegulator::after_dry_pulls(uint64_t dry_pulls) {
    const bool dry = dry_pulls != dry_pulls_;
    const bool new_spell = dry && !dry_spell_;
    dry_pulls_ = dry_pulls;
    dry_spell_ = dry;
    if (!new_spell) {
        return false;
    }
    target_ += step_;
    low_ += step_;
    high_ += step_;
    return true;
}

LeadRegulator::Action LeadRegulator::after_queue(size_t lead) {
    if (running_ahead_) {
        if (lead < target_) {
            return Action::none;  // still filling up
        }
        running_ahead_ = false;
        return Action::follow_clock;
    }
    if (lead > high_) {
        return Action::wait;
    }
    if (lead < low_) {
        running_ahead_ = true;
        return Action::run_ahead;
    }
    return Action::none;
}

}  // namespace front
