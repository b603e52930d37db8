// The FM board's chip run on its writes, resampled to the sound's rate.
#include "front/sound/chip_sound.h"

#include <algorithm>
#include <cassert>

#include "system/host/clockwork.h"

namespace front {

ChipSound::ChipSound(uint32_t clock_hz) : clock_hz_(clock_hz) {}

uint64_t ChipSound::chip_sample_at(uint64_t tick) const {
    // ceil(tick x master / (72 x tone clock)), exactly.
    using U = host::Uint128;
    const U den = U{host::Ym2203::kClocksPerSample} * clock_hz_;
    return static_cast<uint64_t>((U{tick} * host::Ym2203::kMasterClockHz + den - 1) / den);
}

// The chip's samples up to `inputs` (exclusive), each write applied at its
// own sample, handed to the resampler.
void ChipSound::run_chip_to(uint64_t inputs) {
    while (generated_ < inputs) {
        uint64_t until = inputs;
        while (next_write_ < pending_.size()) {
            const host::OpnWrite& w = pending_[next_write_];
            const uint64_t at = chip_sample_at(w.tick);
            if (at > generated_) {
                until = std::min(until, at);
                break;
            }
            chip_.write(w.reg, w.value);
            ++next_write_;
        }
        const auto count = static_cast<size_t>(until - generated_);
        if (count != 0) {
            chip_.generate(resampler_.input_space(count), count);
            generated_ = until;
        }
    }
    if (next_write_ == pending_.size()) {
        pending_.clear();
        next_write_ = 0;
    }
}

void ChipSound::mix(uint64_t first, std::span<float> out) {
    assert(resampler_.outputs_emitted() == first);
    const uint64_t end = first + out.size();
    run_chip_to(ChipResampler::inputs_needed_for(end));
    resampled_.clear();
    resampler_.emit_until(end, resampled_);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] += kGain * resampled_[i];
    }
}

}  // namespace front
