// The whole fast-mode render: a three-voice song played by the engine on the
// model for 60 s of machine time, heard through the front end's sound output
// as the program hears it (the synthesis, the mix and the WAV file, on the
// machine's thread). The counter "x_realtime" is how many times faster than
// real time that is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_song.h"
#include "front/sound/sound.h"
#include "system/host/machine.h"
#include "front/logic_state.h"

namespace {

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
        front::reset_logic_state();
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
    render_sound(s, host::MachineKind::kPc98, 8);
}
void BM_render_pc98_song16(benchmark::State& s) {
    render_sound(s, host::MachineKind::kPc98, 16);
}
void BM_render_pc98_8mhz_song8(benchmark::State& s) {
    render_sound(s, host::MachineKind::kPc98_8MHz, 8);
}
void BM_render_dosv_song8(benchmark::State& s) {
    render_sound(s, host::MachineKind::kDosV, 8);
}

BENCHMARK(BM_render_pc98_song8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_pc98_song16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_pc98_8mhz_song8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_dosv_song8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
