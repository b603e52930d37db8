// Real-time play paced by the sound device: the machine's time follows the
// device's clock (front/sound/audio_sdl.h), so the lead (the samples queued
// ahead of what it plays) stays what was queued first, however far that
// clock strays from the wall clock. What can still happen is a host too
// late for the device, which then finds the queue short and plays silence
// (its clock stands meanwhile, so the lead is back when the samples come).
// After each chunk of sound is queued, the keeper says whether a new dry
// spell began: the lead is then a step longer for good, once for each
// spell, the lead that this host needs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace front {

class LeadKeeper {
public:
    // A lead of `lead` samples, `step` more after each dry spell.
    LeadKeeper(size_t lead, size_t step) : lead_(lead), step_(step) {}

    // After a chunk is queued: the device's count of pulls that found the
    // queue short. True when it has grown and a new dry spell begins: the
    // lead is then a step longer. Dry pulls before each of the chunks that
    // follow one after another belong to the same spell.
    bool after_dry_pulls(uint64_t dry_pulls);
    // The process was stopped (or the host starved it far beyond any lead):
    // the device's dry pulls up to `dry_pulls` are no spell.
    void forget_dry_pulls(uint64_t dry_pulls) {
        dry_pulls_ = dry_pulls;
        dry_spell_ = false;
    }

    // Where the machine has rendered its sound up to the device's clock
    // (`until_pull` counting what it has still to render as well as the time
    // the device's buffer has left to play): what is queued beyond the lead
    // and `spare`, sound made ahead.
    size_t surplus(size_t queued, size_t until_pull, size_t spare) const {
        const size_t kept = lead_ + spare;
        return queued + until_pull > kept ? queued + until_pull - kept : 0;
    }

    size_t lead() const { return lead_; }
    size_t step() const { return step_; }

private:
    size_t lead_;
    size_t step_;
    uint64_t dry_pulls_ = 0;  // the count last seen
    bool dry_spell_ = false;  // the device ran dry before the last chunk too
};

}  // namespace front
