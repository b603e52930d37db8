// How long the chip's resampler takes for 600 s of sound (28.8 M outputs at
// 48 kHz), in chunks of 10 ms as a render asks for them: a sounding input
// (a chord of sines), and a silent one. The inputs are prepared beforehand,
// so nearly only the resampler is timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "front/sound/resample.h"

namespace {

using front::ChipResampler;

constexpr uint64_t kOutputs = 600ull * 48000;
constexpr uint64_t kChunk = 480;

void resample_600s(benchmark::State& state, bool sounding) {
    // The input repeats every 52 samples (45 outputs); each chunk's inputs
    // are copied from this stretch of periods, starting at their phase.
    std::vector<float> period(52 * 64);
    for (size_t m = 0; m < period.size(); ++m) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(m) / 52.0;
        period[m] = sounding ? static_cast<float>(0.3 * std::sin(x) + 0.2 * std::sin(5.0 * x) +
                                                  0.1 * std::sin(17.0 * x))
                             : 0.0f;
    }
    for (auto _ : state) {
        ChipResampler resampler;
        front::Samples out;
        out.reserve(kChunk);
        for (uint64_t end = kChunk; end <= kOutputs; end += kChunk) {
            const uint64_t at = resampler.inputs_pushed();
            const uint64_t need = ChipResampler::inputs_needed_for(end) - at;
            resampler.push(std::span<const float>(period).subspan(at % 52, need));
            out.clear();
            resampler.emit_until(end, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_resample_sounding(benchmark::State& state) {
    resample_600s(state, true);
}
void BM_resample_silent(benchmark::State& state) {
    resample_600s(state, false);
}

}  // namespace

BENCHMARK(BM_resample_sounding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resample_silent)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
