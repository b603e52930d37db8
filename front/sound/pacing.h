// Real-time play paced by the sound device: the device plays at its own
// clock, which is never quite the wall clock that the machine's time
// follows, so the lead (the samples queued ahead of what it plays) would
// drift, late when the device is slow and into underruns when it is fast.
// After each chunk of sound is queued, the regulator says how to keep the
// lead within its band: above it, wait until the device has played down to
// the target (and let the machine's time go on from there rather than
// catch up); below it, let the machine run ahead of the wall clock, as in
// fast mode, until the lead is back at the target. When the device has run
// dry all the same (the host was late), the band moves up by a step, once
// for each dry spell: the lead that this host needs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace front {

class LeadRegulator {
public:
    enum class Action {
        none,          // the lead is within the band: nothing to do
        wait,          // wait until no more than target() is queued, then follow the clock again
        run_ahead,     // let the machine run ahead of the wall clock
        follow_clock,  // the lead is back: the machine's time follows the wall clock again
    };

    // A lead of `target` samples, kept between target - band / 2 (or none)
    // and target + band / 2; `step` more after each dry spell.
    LeadRegulator(size_t target, size_t band, size_t step);

    // After a chunk is queued, first: the device's count of pulls that found
    // the queue short. True when it has grown and a new dry spell begins:
    // the band is then a step higher for good. Dry pulls before each of the
    // chunks that follow one after another belong to the same spell.
    bool after_dry_pulls(uint64_t dry_pulls);
    // Then: what to do now that `lead` samples are queued ahead of the device.
    Action after_queue(size_t lead);

    size_t target() const { return target_; }
    size_t low() const { return low_; }
    size_t high() const { return high_; }
    bool running_ahead() const { return running_ahead_; }

private:
    size_t target_;
    size_t low_;
    size_t high_;
    size_t step_;
    bool running_ahead_ = false;
    uint64_t dry_pulls_ = 0;  // the count last seen
    bool dry_spell_ = false;  // the device ran dry before the last chunk too
};

}  // namespace front
