// The whole fast-mode render: a three-voice song played by the engine on the
// model for 60 s of machine time, heard through the synthesis and written to
// a WAV file. The counter "x_realtime" is how many times faster than real
// time that is. The "_sound" benchmarks hear the machine as the program
// does, through the front end's sound output (its synthesis and file on
// threads of their own); the others synthesize and write on the machine's
// thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_song.h"
#include "front/sound/sound.h"
#include "front/sound/synth.h"
#include "front/sound/wav.h"
#include "system/host/machine.h"
#include "tests/logic_state.h"

namespace {

void render_seconds(benchmark::State& state, host::MachineKind kind, int16_t song) {
    const std::string file = bench::default_song_file();
    const double seconds = 60.0;
    const std::string wav_path =
        "/tmp/warbloom_render_bench_" + std::to_string(::getpid()) + ".wav";
    for (auto _ : state) {
        host::Machine m(kind);
        host::CurrentMachine current(m);
        test::reset_logic_state();
        front::BeeperSynth synth(m.tone_clock_hz());
        front::WavWriter wav;
        wav.open(wav_path);
        front::Samples buf;
        m.set_beeper_sink([&](const host::BeeperSegment& s) {
            synth.begin(front::ToneSegment{s.start, s.period, s.phase, s.level});
        });
        m.set_time_sink([&](uint64_t now) {
            if (now - synth.rendered_tick() >= m.tone_clock_hz() / 50) {
                buf.clear();
                synth.render_until(now, buf);
                wav.write(buf);
            }
        });
        bench::play_song(m, file, song, seconds);
        m.set_time_sink(nullptr);
        wav.close();
        benchmark::DoNotOptimize(synth.samples_rendered());
    }
    std::remove(wav_path.c_str());
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void render_sound(benchmark::State& state, host::MachineKind kind, int16_t song) {
    const std::string file = bench::default_song_file();
    const double seconds = 60.0;
    front::HostSettings settings;
    settings.audio = front::Audio::file;
    settings.audio_file = "/tmp/warbloom_render_bench_" + std::to_string(::getpid()) + ".wav";
    settings.clock = front::Clock::fast;
    for (auto _ : state) {
        host::Machine m(kind);
        host::CurrentMachine current(m);
        test::reset_logic_state();
        front::SoundOutput sound;
        std::string error;
        if (!sound.start(m, settings, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        bench::play_song(m, file, song, seconds);
        sound.finish();
        benchmark::DoNotOptimize(sound.samples());
    }
    std::remove(settings.audio_file.c_str());
    state.counters["x_realtime"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_render_pc98_song8(benchmark::State& s) {
    render_seconds(s, host::MachineKind::kPc98, 8);
}
void BM_render_pc98_song16(benchmark::State& s) {
    render_seconds(s, host::MachineKind::kPc98, 16);
}
void BM_render_dosv_song8(benchmark::State& s) {
    render_seconds(s, host::MachineKind::kDosV, 8);
}

void BM_render_pc98_song8_sound(benchmark::State& s) {
    render_sound(s, host::MachineKind::kPc98, 8);
}
void BM_render_pc98_8mhz_song8_sound(benchmark::State& s) {
    render_sound(s, host::MachineKind::kPc98_8MHz, 8);
}
void BM_render_dosv_song8_sound(benchmark::State& s) {
    render_sound(s, host::MachineKind::kDosV, 8);
}

BENCHMARK(BM_render_pc98_song8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_pc98_song16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_dosv_song8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_pc98_song8_sound)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_render_pc98_8mhz_song8_sound)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_render_dosv_song8_sound)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
