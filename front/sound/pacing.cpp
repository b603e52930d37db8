// The pacing regulator: after each chunk of sound, whether real time waits
// for the device, runs ahead, or follows the wall clock.
#include "front/sound/pacing.h"

namespace front {

LeadRegulator::LeadRegulator(size_t target, size_t band)
    : target_(target), low_(target - band / 2), high_(target + band / 2) {}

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
