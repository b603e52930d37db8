// How much faster than real time the beeper's synthesis runs: a minute of a
// three-voice arpeggio (the part step moves the beeper to the next voice
// every 20 ms, with rests among the notes), and a minute of songs of the
// default song file, rendered in the model's small chunks; and one FM voice,
// a minute of notes of each instrument. The "x_realtime" counter is seconds
// of sound per second of work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_song.h"
#include "front/logic_state.h"
#include "front/sound/chip_sound.h"
#include "front/sound/synth.h"
#include "system/host/fmdriver.h"
#include "system/host/gxp.h"
#include "system/host/machine.h"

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

// The speaker's segments of a minute of `song` of the default song file,
// played by the engine on a PC-9801 model.
std::vector<ToneSegment> default_song(int16_t song) {
    host::Machine m(host::MachineKind::kPc98);
    host::CurrentMachine current(m);
    front::reset_logic_state();
    std::vector<ToneSegment> segments;
    m.set_beeper_sink([&](const host::BeeperSegment& s) {
        segments.push_back(ToneSegment{s.start, s.period, s.phase, s.level});
    });
    bench::play_song(m, bench::default_song_file(), song, kSeconds);
    m.set_beeper_sink(nullptr);
    return segments;
}

void render_minute(benchmark::State& state, const std::vector<ToneSegment>& segments) {
    constexpr uint32_t kClock = 2457600;
    const auto end = static_cast<uint64_t>(kSeconds * kClock);
    const uint64_t chunk = kClock / 100;  // the model hands sound over every 10 ms
    front::Samples out;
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
    render_minute(state, arpeggio(2457600, kMiddle));
}

void BM_arpeggio_high(benchmark::State& state) {
    render_minute(state, arpeggio(2457600, kHigh));
}

// Songs 1 (calm), 8 and 16 (wild) of the default song file.
void BM_default_song(benchmark::State& state) {
    render_minute(state, default_song(static_cast<int16_t>(state.range(0))));
}

// The FM board's chip for a minute: built-in voice `state.range(0)` on all
// three FM channels, chords of 250 ms notes let go after 200 ms, rendered
// in the model's chunks of 20 ms through the resampler.
void BM_fm_chip(benchmark::State& state) {
    constexpr uint32_t kClock = 2457600;
    const auto end = static_cast<uint64_t>(kSeconds * kClock);
    const uint64_t note = kClock / 4;
    const host::OpnVoice& v = host::builtin_fm_voice(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        front::ChipSound chip(kClock);
        for (uint8_t ch = 0; ch < 3; ++ch) {
            for (const host::OpnRegister& r : host::opn_voice_registers(ch, v, 0)) {
                chip.write({0, r.reg, r.value});
            }
        }
        uint16_t fnum = 600;
        uint64_t rendered = 0;
        std::vector<float> out;
        for (uint64_t t = 0; t < end; t += note) {
            for (uint8_t ch = 0; ch < 3; ++ch) {
                chip.write({t, static_cast<uint8_t>(0xA4 + ch),
                            static_cast<uint8_t>(4 << 3 | (fnum + 100 * ch) >> 8)});
                chip.write(
                    {t, static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum + 100 * ch)});
                chip.write({t, 0x28, static_cast<uint8_t>(0xF0 | ch)});
                chip.write({t + note * 4 / 5, 0x28, ch});
            }
            fnum = fnum < 1100 ? static_cast<uint16_t>(fnum + 67) : 600;
            for (uint64_t c = t + kClock / 50; c <= t + note; c += kClock / 50) {
                const uint64_t upto = front::samples_before(c, kClock, kRate);
                out.assign(upto - rendered, 0.0f);
                chip.mix(rendered, out);
                rendered = upto;
                benchmark::DoNotOptimize(out.data());
                benchmark::ClobberMemory();
            }
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_arpeggio_middle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_arpeggio_high)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_default_song)->Arg(1)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fm_chip)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
