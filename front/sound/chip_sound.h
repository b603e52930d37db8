// The FM board as a listener hears it: its chip (system/host/ym2203.h) run
// at its own rate on the register writes the board passes on, each taking
// effect at the first of the chip's samples at or after its tick, and
// brought to the sound's rate by the band-limited resampler, in step with
// the beeper's synthesis (both count sample n as the instant n / 48000 and
// delay what is heard by the same kDelaySamples).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "front/sound/resample.h"
#include "front/sound/samples.h"
#include "system/host/ym2203.h"

namespace front {

class ChipSound {
public:
    // The chip's full scale (one channel's loudest sine is about a quarter
    // of it) against the beeper's: a song of the FM voices and a song of
    // the beeper about equally loud.
    static constexpr float kGain = 2.0f;

    // Register writes timed in ticks of a `clock_hz` tone clock.
    explicit ChipSound(uint32_t clock_hz);

    // A register write; writes come in the order of their ticks, none
    // earlier than the instants already rendered.
    void write(const host::OpnWrite& w) { pending_.push_back(w); }

    // Adds the chip's sound at outputs first .. first + out.size() - 1 to
    // `out`; `first` is where the last call ended (0 at the start).
    void mix(uint64_t first, std::span<float> out);

    // The chip's sample at which a write at `tick` takes effect: the first
    // at or after it.
    uint64_t chip_sample_at(uint64_t tick) const;

private:
    void run_chip_to(uint64_t inputs);

    uint32_t clock_hz_;
    host::Ym2203 chip_;
    ChipResampler resampler_;
    std::vector<host::OpnWrite> pending_;
    size_t next_write_ = 0;
    uint64_t generated_ = 0;  // the chip's samples so far
    Samples resampled_;
};

}  // namespace front
