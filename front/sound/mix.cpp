// The sound's mix: the syntheses added up, the volume's gain and the limiter.
#include "front/sound/mix.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace front {

float volume_gain(int volume) {
    const float v = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
    return v * v;
}

float soft_limit(float x) {
    const float size = std::fabs(x);
    if (size <= kKnee) {
        return x;
    }
    constexpr float kRoom = kCeiling - kKnee;
    return std::copysign(kKnee + kRoom * std::tanh((size - kKnee) / kRoom), x);
}

SoundMix::SoundMix(uint32_t clock_hz, bool with_fm, int volume, bool machine_speaker)
    : beeper_(clock_hz, kSampleRate), gain_(volume_gain(volume)) {
    if (with_fm) {
        fm_.emplace(clock_hz);
    }
    if (machine_speaker) {
        speaker_.emplace();
    }
}

void SoundMix::opn(const host::OpnWrite& w) {
    assert(fm_);
    fm_->write(w);
}

void SoundMix::render_until(uint64_t tick, Samples& out) {
    const size_t first = out.size();
    const uint64_t first_sample = beeper_.samples_rendered();
    beeper_.render_until(tick, out);
    const std::span<float> samples = std::span<float>(out).subspan(first);
    if (speaker_) {
        speaker_->process(samples.data(), samples.size());
    }
    if (fm_) {
        fm_->mix(first_sample, samples);
    }
    // The gain on every sample, and the limiter only when a sample goes past
    // the knee: below it the limiter leaves a sample as it is, and the loop
    // without it is the cheaper one.
    bool past_knee = false;
    for (float& s : samples) {
        s *= gain_;
        past_knee |= std::fabs(s) > kKnee;
    }
    if (past_knee) {
        for (float& s : samples) {
            s = soft_limit(s);
        }
    }
}

}  // namespace front
