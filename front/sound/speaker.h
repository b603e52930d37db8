// The PC-9801's built-in speaker as a listener hears it: a small cone in the
// case, which passes little below its resonance and little of the highest
// frequencies. A filter over the beeper's samples, for --speaker=machine.
//
// The speaker is modelled on a published data sheet of a speaker of its size:
// the S57F2, a dynamic speaker of 57 mm (8 ohms, 1 W; m.buyigui.cn/en/S57F2.html),
// gives its resonance as Fo = 450 Hz +-20% and its frequency range as Fo to
// 20 kHz, the range's ends 10 dB down. So:
// - below the resonance, the cone's mass and suspension roll off as a
//   second-order high-pass, here Butterworth (Q 0.707) at 450 Hz: -3 dB at
//   450 Hz, 12 dB an octave below it;
// - at the top, a second-order Butterworth low-pass whose analogue response
//   is 10 dB down at 20 kHz: -3 dB at 20 kHz / 9^(1/4) = 11,547 Hz, 12 dB an
//   octave above it. Made by the bilinear transform with its corner kept
//   exactly, the filter falls faster than its analogue near half the sample
//   rate (at 20 kHz about -24 dB at 48 kHz).
// Between the two (1 to 5 kHz) the response is flat within 0.5 dB.
//
// Two biquads in series, in double precision: the output is the same, sample
// for sample, whatever the chunking of the calls, and a signal without DC
// stays without it however long it runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace front {

class MachineSpeaker {
public:
    static constexpr double kResonanceHz = 450.0;
    static constexpr double kHighRollOffHz = 11547.0;
    static constexpr double kQ = 0.70710678118654752;

    // `sample_rate`: 8,000..192,000 (the sound's 48,000).
    explicit MachineSpeaker(uint32_t sample_rate = 48000);

    // Filters `count` samples in place, carrying on from the last call.
    void process(float* samples, size_t count);
    // Back to rest: the cone still, as before the first sample.
    void reset();

private:
    // One second-order section, transposed direct form II.
    struct Biquad {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
        double step(double x) {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    Biquad high_pass_;
    Biquad low_pass_;
};

}  // namespace front
