// The PC-9801's built-in speaker: its two roll-offs where the design puts
// them, the same samples however the calls are cut up, and no drift.
#include "front/sound/speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using front::MachineSpeaker;

constexpr double kRate = 48000.0;

// The speaker's gain at `hz` (a whole number of Hz), in dB: a sine through
// it, measured over the second after a second to settle.
double gain_db(double hz) {
    MachineSpeaker speaker;
    std::vector<float> samples(96000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    }
    speaker.process(samples.data(), samples.size());
    double c = 0.0;
    double s = 0.0;
    for (size_t i = 48000; i < samples.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        c += samples[i] * std::cos(phase);
        s += samples[i] * std::sin(phase);
    }
    return 20.0 * std::log10(2.0 * std::hypot(c, s) / 48000.0 / 0.5);
}

TEST(MachineSpeaker, RollsOffAtTheConesResonanceAndAtTheTopAsDesigned) {
    struct Case {
        double hz;
        double db;
        double tolerance;
    };
    // -3 dB at each corner; 12 dB an octave below the resonance (a second
    // order high-pass is (f / fc)^2 there); flat in the middle; the top
    // roll-off steeper near half the rate than its analogue.
    const Case cases[] = {
        {50.0, -38.2, 0.3},    {112.0, -24.1, 0.3},    {225.0, -12.3, 0.2},   {450.0, -3.01, 0.05},
        {2000.0, -0.02, 0.05}, {11547.0, -3.01, 0.05}, {20000.0, -24.0, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_NEAR(gain_db(c.hz), c.db, c.tolerance);
    }
    for (double hz = 1000.0; hz <= 5000.0; hz += 500.0) {
        SCOPED_TRACE(hz);
        EXPECT_NEAR(gain_db(hz), 0.0, 0.5);
    }
}

TEST(MachineSpeaker, GivesTheSameSamplesWhateverTheChunkingOfItsCalls) {
    std::vector<float> input(20000);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = (i / 37) % 2 == 0 ? 0.4f : -0.4f;
    }
    std::vector<float> whole = input;
    MachineSpeaker{}.process(whole.data(), whole.size());
    std::vector<float> chunked = input;
    MachineSpeaker speaker;
    for (size_t at = 0, step = 1; at < chunked.size(); at += step, step = step * 3 % 997 + 1) {
        speaker.process(chunked.data() + at, std::min(step, chunked.size() - at));
    }
    EXPECT_EQ(chunked, whole);
}

TEST(MachineSpeaker, PassesASignalWithoutDcWithoutDriftAndComesBackToRest) {
    // Ten minutes of a 100 Hz square wave, a beeper's tone: the output's mean
    // over the last second is still 0 and its peak as in the first second;
    // after the tone, the cone comes to rest.
    MachineSpeaker speaker;
    std::vector<float> second(48000);
    double first_peak = 0.0;
    double last_peak = 0.0;
    double last_mean = 0.0;
    for (int s = 0; s < 600; ++s) {
        for (size_t i = 0; i < second.size(); ++i) {
            second[i] = (i / 240) % 2 == 0 ? 0.5f : -0.5f;
        }
        speaker.process(second.data(), second.size());
        double peak = 0.0;
        double sum = 0.0;
        for (const float v : second) {
            peak = std::max(peak, std::fabs(static_cast<double>(v)));
            sum += v;
        }
        (s == 0 ? first_peak : last_peak) = peak;
        last_mean = sum / static_cast<double>(second.size());
    }
    EXPECT_NEAR(last_mean, 0.0, 1e-6);
    EXPECT_NEAR(last_peak, first_peak, 1e-3);
    std::fill(second.begin(), second.end(), 0.0f);
    speaker.process(second.data(), second.size());
    EXPECT_LT(std::fabs(second.back()), 1e-9f);
}

}  // namespace
