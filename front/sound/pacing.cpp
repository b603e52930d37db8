// The lead keeper: whether the device has just run dry, and the lead from then on.
#include "front/sound/pacing.h"

namespace front {

bool LeadKeeper::after_dry_pulls(uint64_t dry_pulls) {
    const bool dry = dry_pulls != dry_pulls_;
    const bool new_spell = dry && !dry_spell_;
    dry_pulls_ = dry_pulls;
    dry_spell_ = dry;
    if (new_spell) {
        lead_ += step_;
    }
    return new_spell;
}

}  // namespace front
