// The YM2203's log-sine and power tables, built from their formulas, and the
// SSG's level steps.
#include "system/host/ym2203_tables.h"

#include <cmath>
#include <numbers>

namespace host::opn {

namespace {

Tables build() {
    Tables t{};
    // The quarter wave: 256 steps of -log2(sin) in 1/256 steps, mirrored for
    // the second quarter and negated (bit 15) for the second half.
    uint16_t quarter[256];
    for (int i = 0; i < 256; ++i) {
        const double s = std::sin((2 * i + 1) * std::numbers::pi / 1024.0);
        quarter[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    }
    for (int i = 0; i < kSineSteps; ++i) {
        const int q = i & 255;
        const uint16_t mag = (i & 256) != 0 ? quarter[255 - q] : quarter[q];
        t.sine[i] = static_cast<uint16_t>(mag + ((i & 512) != 0 ? kPowerSteps : 0));
    }
    // The power table's 8-bit mantissa (1,024 to 2,042, times 4 for the
    // operator's 13 bits) and its shift by whole factors of 2.
    int mantissa[256];
    for (int f = 0; f < 256; ++f) {
        mantissa[f] = static_cast<int>(std::lround(1024.0 * std::exp2((255 - f) / 256.0)));
    }
    for (int x = 0; x < kPowerSteps; ++x) {
        const int shift = x >> 8;
        const int v = shift >= 16 ? 0 : (mantissa[x & 255] << 2) >> shift;
        t.power[x] = static_cast<int16_t>(v);
        t.power[kPowerSteps + x] = static_cast<int16_t>(-v);
    }
    return t;
}

}  // namespace

const Tables& tables() {
    static const Tables t = build();
    return t;
}

float ssg_step_amplitude(int step) {
    if (step <= 0) {
        return 0.0f;
    }
    return static_cast<float>(std::pow(10.0, -(kSsgSteps - 1 - step) * 1.5 / 20.0));
}

}  // namespace host::opn
