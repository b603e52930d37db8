// The FM chip's output at 48 kHz: nothing of a tone's images or aliases
// heard, a flat passband, the same samples however the calls are cut up, and
// the outputs in time with the inputs at the stated delay.
#include "front/sound/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "tests/spectrum.h"

namespace {

using front::ChipResampler;
using front::Samples;

constexpr double kInputRate = 3993600.0 / 72.0;
constexpr double kOutputRate = 48000.0;

// `outputs` samples of a sine of `hz` at the chip's rate and `amplitude`,
// resampled in one go.
Samples resample_sine(double hz, size_t outputs, double amplitude = 0.5) {
    ChipResampler resampler;
    const uint64_t inputs = ChipResampler::inputs_needed_for(outputs);
    float* in = resampler.input_space(inputs);
    for (uint64_t m = 0; m < inputs; ++m) {
        in[m] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz *
                                                        static_cast<double>(m) / kInputRate));
    }
    Samples out;
    resampler.emit_until(outputs, out);
    return out;
}

// The amplitude of the `hz` component (a whole number of cycles in the
// stretch) in `n` outputs from `first`.
double amplitude_at(const Samples& out, size_t first, size_t n, double hz) {
    double c = 0.0;
    double s = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double phase =
            2.0 * std::numbers::pi * hz * static_cast<double>(first + i) / kOutputRate;
        c += out[first + i] * std::cos(phase);
        s += out[first + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(c, s) / static_cast<double>(n);
}

TEST(ChipResampler, LeavesEveryImageAndAliasOfAToneBelow20kHzAtLeast80DbBelowIt) {
    constexpr size_t kFft = 1 << 15;
    constexpr size_t kFirst = 256;  // past the start
    constexpr size_t kLobe = 8;     // bins of the window's main lobe, each side
    for (const double hz : {100.0, 440.0, 1000.0, 3333.0, 7000.0, 10000.0, 12345.0, 15000.0,
                            17500.0, 19000.0, 19900.0}) {
        SCOPED_TRACE(hz);
        const Samples out = resample_sine(hz, kFirst + kFft);
        const auto power = test::power_spectrum(std::span<const float>(out), kFirst, kFft);
        const auto tone = static_cast<size_t>(std::lround(hz * kFft / kOutputRate));
        double tone_peak = 0.0;
        double other_peak = 0.0;
        for (size_t k = 1; k < power.size(); ++k) {
            const size_t distance = k > tone ? k - tone : tone - k;
            (distance <= kLobe ? tone_peak : other_peak) =
                std::max(distance <= kLobe ? tone_peak : other_peak, power[k]);
        }
        EXPECT_LE(10.0 * std::log10(other_peak / tone_peak), -80.0);
    }
}

TEST(ChipResampler, PassesTonesUpTo16kHzWithin0Point1DbAnd20kHzWithin0Point01Db) {
    for (const double hz : {20.0, 100.0, 1000.0, 5000.0, 10000.0, 16000.0, 18000.0, 20000.0}) {
        SCOPED_TRACE(hz);
        const Samples out = resample_sine(hz, 1000 + 48000);
        const double db = 20.0 * std::log10(amplitude_at(out, 1000, 48000, hz) / 0.5);
        EXPECT_NEAR(db, 0.0, hz <= 16000.0 ? 0.1 : 0.01);
    }
}

TEST(ChipResampler, GivesTheSameSamplesWhateverTheChunkingOfItsCalls) {
    // Noise with stretches of silence, so that the silent path is taken too.
    constexpr uint64_t kOutputs = 60000;
    const uint64_t inputs = ChipResampler::inputs_needed_for(kOutputs);
    std::vector<float> input(inputs);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-0.5f, 0.5f);
    for (uint64_t m = 0; m < inputs; ++m) {
        const bool silent = (m / 5000) % 3 == 1 || m < 700;
        input[m] = silent ? 0.0f : level(random);
    }
    ChipResampler whole;
    whole.push(input);
    Samples expected;
    whole.emit_until(kOutputs, expected);

    for (const uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 pieces(static_cast<uint32_t>(seed));
        std::uniform_int_distribution<uint64_t> step(0, seed == 1 ? 3 : 2000);
        ChipResampler chunked;
        Samples got;
        uint64_t pushed = 0;
        for (uint64_t end = 0; end < kOutputs;) {
            end = std::min(kOutputs, end + step(pieces));
            // Just the inputs needed, or some more ahead of them.
            const uint64_t want =
                std::min(inputs, ChipResampler::inputs_needed_for(end) + step(pieces) % 50);
            if (want > pushed) {
                chunked.push(std::span<const float>(input).subspan(pushed, want - pushed));
                pushed = want;
            }
            chunked.emit_until(end, got);
        }
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    }
}

TEST(ChipResampler, GivesNOutputsForTheInputsOfTheirStretchAtTheStatedDelay) {
    // 45 outputs take 52 inputs, from whatever output on, and the newest
    // input an output needs lies within half the filter's width after its
    // instant (n - kDelaySamples) / 48000.
    for (const uint64_t n : {32ull, 33ull, 100ull, 48000ull, 28800000ull}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ChipResampler::inputs_needed_for(n + 45) - ChipResampler::inputs_needed_for(n),
                  52u);
        const double instant =
            (static_cast<double>(n - 1) - ChipResampler::kDelaySamples) / kOutputRate * kInputRate;
        const double newest = static_cast<double>(ChipResampler::inputs_needed_for(n) - 1);
        EXPECT_GE(newest, instant);
        EXPECT_LE(newest, instant + ChipResampler::kTaps / 2.0);
    }
    // Emitting up to output N after exactly its inputs gives N outputs.
    ChipResampler resampler;
    const uint64_t inputs = ChipResampler::inputs_needed_for(4800);
    std::fill_n(resampler.input_space(inputs), inputs, 0.25f);
    Samples out;
    resampler.emit_until(4800, out);
    EXPECT_EQ(out.size(), 4800u);
    EXPECT_EQ(resampler.outputs_emitted(), 4800u);
    EXPECT_EQ(resampler.inputs_pushed(), inputs);
    // A steady level comes out unchanged once the filter is past the start.
    EXPECT_NEAR(out[4799], 0.25f, 1e-6);

    // A 1 kHz sine comes out as the same sine kDelaySamples outputs later.
    const Samples sine = resample_sine(1000.0, 4800, 1.0);
    double worst = 0.0;
    for (size_t i = 100; i < sine.size(); ++i) {
        const double t = (static_cast<double>(i) - ChipResampler::kDelaySamples) / kOutputRate;
        worst = std::max(worst, std::fabs(sine[i] - std::sin(2.0 * std::numbers::pi * 1000.0 * t)));
    }
    EXPECT_LT(worst, 1e-4);
}

TEST(ChipResampler, PutsAnImpulseMidwayBetweenTheTwoOutputsAroundItsInstantPlusTheDelay) {
    // Input 52 k is at output instant 45 k: heard at 45 k + 31.5, so outputs
    // 45 k + 31 and 45 k + 32 are the largest and equal.
    constexpr uint64_t kInput = 52 * 10;
    constexpr size_t kAt = 45 * 10 + 31;
    ChipResampler resampler;
    const uint64_t inputs = ChipResampler::inputs_needed_for(1000);
    float* in = resampler.input_space(inputs);
    std::fill_n(in, inputs, 0.0f);
    in[kInput] = 1.0f;
    Samples out;
    resampler.emit_until(1000, out);
    const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
    EXPECT_TRUE(peak == kAt || peak == kAt + 1);
    EXPECT_NEAR(out[kAt], out[kAt + 1], 1e-6);
}

}  // namespace
