// lead_bench [SECONDS [FILE [KIND]]]: the sound device's lead in real-time
// play. Automatic play (speed digit 0) of FILE (default: the default song)
// on a machine of KIND for SECONDS (default 60) of real time, the sound
// queued on SDL's device (SDL_AUDIODRIVER=dummy or disk, which play at their
// own clock; SDL_DISKAUDIODELAY sets the disk driver's), with the default
// latency or MS milliseconds (LATENCY_MS in the environment). Prints the
// least and the most queued and the mean after a chunk, in milliseconds,
// how often the device ran dry, how often sound made ahead of the lead was
// waited for, the lead kept at the end, and the longest time between two
// chunks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front/input/input.h"
#include "front/options.h"
#include "front/run.h"
#include "front/sound/sound.h"
#include "system/host/fmdriver.h"
#include "system/host/machine.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::string file = argc > 2 ? argv[2] : WARBLOOM_ASSETS "/warbloom.bgm";
    const auto kind = host::parse_kind(argc > 3 ? argv[3] : "pc98");
    if (!kind || seconds <= 0) {
        std::fprintf(stderr, "usage: lead_bench [SECONDS [FILE [KIND]]]\n");
        return 2;
    }
    front::HostSettings settings;
    settings.machine = *kind;
    settings.clock = front::Clock::real;
    settings.input = front::InputSource::none;
    settings.audio = front::Audio::device;
    settings.time_limit_ns = static_cast<uint64_t>(seconds * 1e9);
    if (const char* ms = std::getenv("LATENCY_MS")) {
        settings.latency_ms = std::atoi(ms);
    }

    host::Machine machine(settings.machine);
    host::CurrentMachine current(machine);
    machine.set_clock_mode(host::ClockMode::kRealTime);
    machine.time().keep_machine_pace();
    std::string error;
    front::Input input;
    host::FmDriver fm(machine);
    front::SoundOutput sound;
    if (!input.start(machine, settings, error) || !sound.start(machine, settings, error, &fm)) {
        std::fprintf(stderr, "lead_bench: %s\n", error.c_str());
        return 2;
    }
    const int code = front::run_program({"warbloom", file, "0"});
    input.finish();
    const front::SoundOutput::LeadStats stats = sound.lead_stats();
    sound.finish();
    if (stats.chunks == 0) {
        std::fprintf(stderr, "lead_bench: nothing was queued on a device (exit code %d)\n", code);
        return 1;
    }
    std::printf(
        "%.0f s of real-time play, %llu chunks: lead %.1f to %.1f ms, %.1f ms on average after "
        "a chunk; ran dry %llu times; waited for a surplus %llu times; kept %.1f ms ahead at the "
        "end (from %d); chunks at most "
        "%.1f ms apart\n",
        seconds, static_cast<unsigned long long>(stats.chunks), stats.lowest / 48.0,
        stats.highest / 48.0, static_cast<double>(stats.lead_sum) / stats.chunks / 48.0,
        static_cast<unsigned long long>(stats.dry_spells),
        static_cast<unsigned long long>(stats.holds), stats.target / 48.0, settings.latency_ms,
        stats.longest_gap_ns / 1e6);
    return 0;
}
