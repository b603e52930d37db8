// The Linux program in real time with the left button held: face lines at
// the machine's pace (warbloom.exe's in DOSBox-X), the sound device never
// short of sound and playing exactly what the session rendered, and a key
// ending the run in the step it comes in.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "front/input/input.h"
#include "front/options.h"
#include "front/run.h"
#include "front/sound/sound.h"
#include "tests/support.h"

// Whether the address sanitizer is on: GCC says so with a macro, clang
// through __has_feature (which GCC 12 lacks).
#if defined(__SANITIZE_ADDRESS__)
#define WARBLOOM_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WARBLOOM_TEST_UNDER_ASAN 1
#endif
#endif
#ifndef WARBLOOM_TEST_UNDER_ASAN
#define WARBLOOM_TEST_UNDER_ASAN 0
#endif

namespace {

std::vector<char> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The 16-bit samples of a WAV file that front/sound/wav.cpp wrote (its data chunk
// follows the 44-byte header).
std::vector<int16_t> wav_samples(const std::string& path) {
    std::vector<char> bytes = slurp(path);
    std::vector<int16_t> out;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                           static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return out;
}

// What SDL's disk driver wrote (32-bit floats, mono), as the WAV writer
// turns samples into 16 bits.
std::vector<int16_t> device_samples(const std::string& path) {
    std::vector<char> bytes = slurp(path);
    std::vector<int16_t> out(bytes.size() / sizeof(float));
    for (size_t i = 0; i < out.size(); ++i) {
        float x;
        std::copy_n(bytes.data() + i * sizeof(float), sizeof(float), reinterpret_cast<char*>(&x));
        out[i] = static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
    }
    return out;
}

// The samples from the first that is not silent.
std::vector<int16_t> from_first_sound(const std::vector<int16_t>& s) {
    auto first = std::find_if(s.begin(), s.end(), [](int16_t x) { return x != 0; });
    return std::vector<int16_t>(first, s.end());
}

// What a session left behind.
struct Held {
    int code = -1;
    std::vector<int64_t> still_wall;  // wall time of each still face line's end
    std::vector<uint64_t> face_ends;  // machine time of each face line's end
    front::SoundOutput::LeadStats stats;
    uint64_t key = 0;  // the key's tick
};

// Ten seconds of the left button held in real time, the mouse still but for
// a second and a half of sweeps (pieces that sound), then a key; the sound
// through SDL's disk driver, which plays at its own clock, and to a WAV file.
void play_held(const std::string& trace, const std::string& device, const std::string& wav,
               Held& h) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
    front::HostSettings settings;
    settings.clock = front::Clock::real;
    settings.input = front::InputSource::file;
    settings.input_file = trace;
    settings.audio = front::Audio::device;
    // What is checked here is the machine's pace and a device that plays
    // every sample rendered, on a host that runs the other tests meanwhile:
    // the session keeps 40 ms ahead. The default lead's figures are
    // measured by bench/lead_bench.
    settings.latency_ms = 40;
    host::Machine machine(settings.machine);
    host::CurrentMachine current(machine);
    machine.set_clock_mode(host::ClockMode::kRealTime);
    machine.time().keep_machine_pace();
    front::reset_logic_state();
    std::string line;
    machine.set_console_sink([&](uint8_t b) {
        line.push_back(static_cast<char>(b));
        if (b != '\n') {
            return;
        }
        const int64_t ns = host::monotonic_ns();
        if (line.find("\x1b") == std::string::npos && line.find("warbloom") == std::string::npos) {
            h.face_ends.push_back(machine.now());
            if (line.size() == 6) {
                h.still_wall.push_back(ns);
            }
        }
        line.clear();
    });
    std::string error;
    front::Input input;
    front::SoundOutput sound;
    ASSERT_TRUE(input.start(machine, settings, error)) << error;
    ASSERT_TRUE(sound.start(machine, settings, error)) << error;
    ASSERT_TRUE(sound.also_to_file(wav, error)) << error;
    h.code = front::run_program({std::string(WARBLOOM_ASSETS) + "/WARBLOOM.EXE"});
    input.finish();
    h.stats = sound.lead_stats();
    sound.finish();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    h.key = machine.tone_clock_hz() * 102 / 10;
    EXPECT_TRUE(machine.errors().empty()) << test::joined_errors(machine);
}

TEST(ProgramPace, a_held_left_button_gives_the_machines_face_lines_and_steady_sound) {
    if (!front::SdlAudioSink::available()) {
        GTEST_SKIP() << "built without SDL";
    }
#if WARBLOOM_TEST_UNDER_ASAN
    // The sanitizers slow the host several times over: real-time pace is
    // measured without them.
    GTEST_SKIP() << "real-time pace is not measured under the sanitizers";
#endif
    const std::string trace = test::temp_path("held.trace");
    const std::string device = test::temp_path("held.raw");
    const std::string wav = test::temp_path("held.wav");
    {
        std::ofstream t(trace);
        t << "0.2 buttons L\n";
        for (int i = 0; i < 85; ++i) {
            t << 7.0 + i * 0.0177 << " move " << (i % 2 == 0 ? 60 : -60) << " 30\n";
        }
        t << "10.2 key q\n";
    }
    Held h;
    play_held(trace, device, wav, h);
    const std::vector<int64_t>& still_wall = h.still_wall;
    const std::vector<uint64_t>& face_ends = h.face_ends;
    const front::SoundOutput::LeadStats& stats = h.stats;
    const int code = h.code;
    const uint64_t key = h.key;

    EXPECT_EQ(code, 0);
    // Face lines a second of wall time, from the second to the sixth after
    // the first (the pace has settled by then): within 20 % of DOSBox-X's
    // 1,889 (system/host/pace.cpp).
    ASSERT_FALSE(still_wall.empty());
    const int64_t from = still_wall.front() + 2000000000, to = from + 4000000000;
    const auto in_window = std::count_if(still_wall.begin(), still_wall.end(),
                                         [&](int64_t t) { return t >= from && t < to; });
    EXPECT_NEAR(static_cast<double>(in_window) / 4.0, 1889.0, 1889.0 * 0.2);
    // The device never ran dry, and it played what the session rendered,
    // sample for sample, after its lead of silence (and silence after it).
    EXPECT_GT(stats.chunks, 0u);
    EXPECT_GT(stats.lowest, 0u);
    EXPECT_EQ(stats.dry_spells, 0u);
    const std::vector<int16_t> rendered = from_first_sound(wav_samples(wav));
    const std::vector<int16_t> played = from_first_sound(device_samples(device));
    ASSERT_GT(rendered.size(), 1000u) << "the sweeps sound";
    ASSERT_GE(played.size(), rendered.size());
    EXPECT_TRUE(std::equal(rendered.begin(), rendered.end(), played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<ptrdiff_t>(rendered.size()), played.end(),
                            [](int16_t x) { return x == 0; }));
    // The key, at 10.2 s of machine time, ends the run in the step it comes
    // in: the last face line ends after it, within a step (0.53 ms).
    ASSERT_GE(face_ends.size(), 2u);
    EXPECT_LT(face_ends[face_ends.size() - 2], key);
    EXPECT_GE(face_ends.back(), key);
    EXPECT_LE(face_ends.back(), key + host::tone_clock_of(host::MachineKind::kPc98) / 1000);
    std::remove(trace.c_str());
    std::remove(device.c_str());
    std::remove(wav.c_str());
}

}  // namespace
