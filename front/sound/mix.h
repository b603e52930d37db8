// The last stage of the sound, shared by every sink (the sound device, a WAV
// file, the web page): the volume's gain on the mix of the beeper and the FM
// voices, and the soft limiter that keeps every sample below full scale.
#pragma once

#include <algorithm>
#include <cmath>

namespace front {

// The gain of a volume (0..100): the square of the volume's fraction, so that
// equal steps of the volume sound about equally far apart.
inline float volume_gain(int volume) {
    const float v = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
    return v * v;
}

// The soft limiter: samples up to kKnee pass unchanged; above it they bend
// smoothly (a tanh, its slope 1 at the knee) towards kCeiling, which they
// never reach, so nothing clips or wraps and no sample is at full scale.
constexpr float kKnee = 0.75f;
constexpr float kCeiling = 0.97f;
inline float soft_limit(float x) {
    const float size = std::fabs(x);
    if (size <= kKnee) {
        return x;
    }
    constexpr float kRoom = kCeiling - kKnee;
    return std::copysign(kKnee + kRoom * std::tanh((size - kKnee) / kRoom), x);
}

}  // namespace front
