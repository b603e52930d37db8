// The YM2203's sound alone, in nanoseconds per output sample: the chip at
// rest, three FM channels sounding (each connection), notes keyed on and off
// as a song does, the SSG's three tones, and all of them together. Run
// build/<dir>/bench/ym2203_bench.
#include <benchmark/benchmark.h>

#include <vector>

#include "system/host/ym2203.h"

namespace {

constexpr size_t kSamples = 55467;  // one second of the chip's output

// Three FM channels holding notes at full level on connection `alg`, every
// operator sounding (modulators at TL 20), operator 1 with feedback.
void fm_notes(host::Ym2203& chip, int alg) {
    for (int ch = 0; ch < 3; ++ch) {
        for (int slot = 0; slot < 4; ++slot) {
            const auto r = static_cast<uint8_t>(slot * 4 + ch);
            chip.write(static_cast<uint8_t>(0x30 + r), static_cast<uint8_t>(0x01 + slot));
            chip.write(static_cast<uint8_t>(0x40 + r), slot == 3 ? 0 : 20);
            chip.write(static_cast<uint8_t>(0x50 + r), 0x1F);
            chip.write(static_cast<uint8_t>(0x60 + r), 0x02);
            chip.write(static_cast<uint8_t>(0x70 + r), 0x00);
            chip.write(static_cast<uint8_t>(0x80 + r), 0x1F);
        }
        chip.write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(0x30 | alg));
        chip.write(static_cast<uint8_t>(0xA4 + ch), static_cast<uint8_t>(0x22 + ch * 4));
        chip.write(static_cast<uint8_t>(0xA0 + ch), 0x6A);
        chip.write(0x28, static_cast<uint8_t>(0xF0 | ch));
    }
}

// The SSG's three channels on tones of periods 284, 379 and 568 at level 12.
void ssg_tones(host::Ym2203& chip) {
    const int periods[3] = {284, 379, 568};
    for (int c = 0; c < 3; ++c) {
        chip.write(static_cast<uint8_t>(2 * c), static_cast<uint8_t>(periods[c] & 0xFF));
        chip.write(static_cast<uint8_t>(2 * c + 1), static_cast<uint8_t>(periods[c] >> 8));
        chip.write(static_cast<uint8_t>(8 + c), 12);
    }
    chip.write(7, 0x38);
}

void run(benchmark::State& state, host::Ym2203& chip) {
    std::vector<float> out(kSamples);
    for (auto _ : state) {
        chip.generate(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds per output sample (printed with its prefix: "7.5n" is 7.5 ns).
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSamples,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Rest(benchmark::State& state) {
    host::Ym2203 chip;
    run(state, chip);
}

void BM_FmThreeChannels(benchmark::State& state) {
    host::Ym2203 chip;
    fm_notes(chip, static_cast<int>(state.range(0)));
    run(state, chip);
}

void BM_SsgThreeTones(benchmark::State& state) {
    host::Ym2203 chip;
    ssg_tones(chip);
    run(state, chip);
}

void BM_FmAndSsg(benchmark::State& state) {
    host::Ym2203 chip;
    fm_notes(chip, static_cast<int>(state.range(0)));
    ssg_tones(chip);
    run(state, chip);
}

// Notes as a song plays them: three channels on connection 4 decaying (DR 8,
// SR 4, RR 7), keyed off and on again every tenth of a second.
void BM_FmNotes(benchmark::State& state) {
    host::Ym2203 chip;
    fm_notes(chip, 4);
    for (int ch = 0; ch < 3; ++ch) {
        for (int slot = 0; slot < 4; ++slot) {
            const auto r = static_cast<uint8_t>(slot * 4 + ch);
            chip.write(static_cast<uint8_t>(0x60 + r), 8);
            chip.write(static_cast<uint8_t>(0x70 + r), 4);
            chip.write(static_cast<uint8_t>(0x80 + r), 0x47);
        }
    }
    constexpr size_t kTenth = kSamples / 10;
    std::vector<float> out(kTenth);
    for (auto _ : state) {
        for (int k = 0; k < 10; ++k) {
            for (int ch = 0; ch < 3; ++ch) {
                chip.write(0x28, static_cast<uint8_t>(ch));
                chip.write(0x28, static_cast<uint8_t>(0xF0 | ch));
            }
            chip.generate(out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTenth * 10,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Rest);
BENCHMARK(BM_FmNotes);
BENCHMARK(BM_FmThreeChannels)->DenseRange(0, 7);
BENCHMARK(BM_SsgThreeTones);
BENCHMARK(BM_FmAndSsg)->Arg(0)->Arg(4)->Arg(7);

BENCHMARK_MAIN();
