// How much faster than real time the beeper's synthesis runs: a minute of a
// three-voice arpeggio (the part step moves the beeper to the next voice
// every 20 ms, with rests among the notes), rendered in the model's small
// chunks. The "x_realtime" counter is seconds of sound per second of work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "front/synth.h"

namespace {

using front::BeeperSynth;
using front::ToneSegment;

constexpr double kSeconds = 60.0;
constexpr uint32_t kRate = 48000;

// Divisors at 2,457,600 Hz: a C major chord (C4 E4 G4), the same an octave
// higher, and a high one (C8 E8 G8, about 4.2 to 6.3 kHz); 25 is a rest.
constexpr uint32_t kMiddle[] = {9398, 7458, 6270, 25};
constexpr uint32_t kHigh[] = {587, 466, 391, 25};

std::vector<ToneSegment> arpeggio(uint32_t clock, const uint32_t (&voices)[4]) {
    std::vector<ToneSegment> segments;
    const uint64_t step = clock / 50;  // 20 ms
    const auto end = static_cast<uint64_t>(kSeconds * clock);
    int i = 0;
    for (uint64_t t = 0; t < end; t += step, ++i) {
        // Three voices in turn; every fourth turn of each voice is a rest.
        const uint32_t period = (i / 3) % 4 == 3 ? voices[3] : voices[i % 3];
        segments.push_back(ToneSegment{.start = t, .period = period, .phase = t, .level = 0});
    }
    return segments;
}

void render_minute(benchmark::State& state, const uint32_t (&voices)[4]) {
    constexpr uint32_t kClock = 2457600;
    const auto segments = arpeggio(kClock, voices);
    const auto end = static_cast<uint64_t>(kSeconds * kClock);
    const uint64_t chunk = kClock / 100;  // the model hands sound over every 10 ms
    std::vector<float> out;
    for (auto _ : state) {
        BeeperSynth synth(kClock, kRate);
        size_t next = 0;
        for (uint64_t t = 0; t < end;) {
            t = t + chunk < end ? t + chunk : end;
            while (next < segments.size() && segments[next].start < t) {
                synth.begin(segments[next++]);
            }
            // Each chunk is handed on (to the sound device or a file) and
            // the buffer used again.
            out.clear();
            synth.render_until(t, out);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_arpeggio_middle(benchmark::State& state) {
    render_minute(state, kMiddle);
}

void BM_arpeggio_high(benchmark::State& state) {
    render_minute(state, kHigh);
}

BENCHMARK(BM_arpeggio_middle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_arpeggio_high)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
