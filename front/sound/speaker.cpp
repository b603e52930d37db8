// The built-in speaker's two roll-offs as biquads, from the analogue
// second-order prototypes by the bilinear transform, each prewarped so that
// its corner falls exactly where the analogue one does.
#include "front/sound/speaker.h"

#include <cmath>
#include <numbers>

namespace front {

MachineSpeaker::MachineSpeaker(uint32_t sample_rate) {
    const auto rate = static_cast<double>(sample_rate);
    // K = tan(pi f / rate): the prewarped corner; norm the common divisor.
    const auto section = [&](double corner_hz, bool high) {
        const double k = std::tan(std::numbers::pi * corner_hz / rate);
        const double norm = 1.0 / (1.0 + k / kQ + k * k);
        Biquad b;
        if (high) {
            b.b0 = norm;
            b.b1 = -2.0 * norm;
            b.b2 = norm;
        } else {
            b.b0 = k * k * norm;
            b.b1 = 2.0 * k * k * norm;
            b.b2 = k * k * norm;
        }
        b.a1 = 2.0 * (k * k - 1.0) * norm;
        b.a2 = (1.0 - k / kQ + k * k) * norm;
        return b;
    };
    high_pass_ = section(kResonanceHz, true);
    low_pass_ = section(kHighRollOffHz, false);
}

void MachineSpeaker::process(float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(low_pass_.step(high_pass_.step(samples[i])));
    }
}

void MachineSpeaker::reset() {
    high_pass_.s1 = high_pass_.s2 = 0.0;
    low_pass_.s1 = low_pass_.s2 = 0.0;
}

}  // namespace front
