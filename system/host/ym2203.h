// The FM board's sound chip, a YM2203 (OPN), as its output sounds: three FM
// channels of four operators each and three square-wave (SSG) channels with
// noise and an envelope, made from its register writes at the chip's own
// rate. The board around it (its ports, timers A and B, the status register
// and the interrupt line) is system/host/fmboard.h; this is the part that
// makes the sound, fed the same writes in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// One register write of the chip, at tick `tick` of the tone clock: what the
// board passes on, in time order, to the sound's synthesis and to a VGM file.
struct OpnWrite {
    uint64_t tick;
    uint8_t reg;
    uint8_t value;
};

class Ym2203 {
public:
    // The FM board's master clock, and the clocks of it per output sample:
    // 3,993,600 / 72 = 55,466.67 samples a second.
    static constexpr uint32_t kMasterClockHz = 3993600;
    static constexpr uint32_t kClocksPerSample = 72;

    explicit Ym2203(uint32_t master_clock_hz = kMasterClockHz);

    // As after the chip's reset: every register 0, every operator released
    // and silent, the SSG's tones and noise off.
    void reset();
    // A write of `value` to register `reg` (00h-0Fh the SSG, 21h-B6h FM),
    // taking effect from the next sample generated.
    void write(uint8_t reg, uint8_t value);
    // The last value written to `reg`.
    uint8_t reg(uint8_t reg) const;

    // The next `count` output samples (FM and SSG added), in [-1, 1], at
    // master_clock_hz / kClocksPerSample.
    void generate(float* out, size_t count);
};

}  // namespace host
