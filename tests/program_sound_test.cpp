// The Linux program's sound at each volume: the sample files in automatic
// play, rendered to WAV files: silent at 0, as loud as one another, and never
// at full scale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// The samples of the 16-bit mono WAV file the program wrote.
std::vector<int16_t> read_wav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                               (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return samples;
}

// Runs the program on the sample file `name` in automatic play for 20 s of
// machine time at `volume`: the sound.
std::vector<int16_t> automatic_play(const std::string& name, int volume,
                                    const std::string& options = "") {
    const std::string wav = test::temp_path("volume.wav");
    const std::string cmd =
        std::string(WARBLOOM_EXE) + options + " --volume=" + std::to_string(volume) +
        " --clock=fast --input=none --time-limit=20 --console=/dev/null" + " --audio=" + wav + " " +
        WARBLOOM_ASSETS + "/" + name + " 0 </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto samples = read_wav(wav);
    std::remove(wav.c_str());
    EXPECT_GE(samples.size(), 20u * 48000) << name;
    return samples;
}

// The level of the loudest second, in dBFS: the greatest RMS of one second
// of samples, seconds taken every 50 ms.
double loudest_second_dbfs(const std::vector<int16_t>& s) {
    std::vector<double> sums(s.size() + 1, 0.0);
    for (size_t i = 0; i < s.size(); ++i) {
        sums[i + 1] = sums[i] + static_cast<double>(s[i]) * s[i];
    }
    double loudest = 0.0;
    for (size_t i = 0; i + 48000 <= s.size(); i += 2400) {
        loudest = std::max(loudest, (sums[i + 48000] - sums[i]) / 48000);
    }
    return 10.0 * std::log10(std::max(loudest, 1e-30) / (32768.0 * 32768.0));
}

int peak(const std::vector<int16_t>& s) {
    int p = 0;
    for (const int16_t x : s) {
        p = std::max(p, std::abs(int{x}));
    }
    return p;
}

TEST(ProgramSound, the_sample_files_are_equally_loud_and_the_volume_scales_them_unclipped) {
    const char* const files[] = {"warbloom.bgm", "warbloom.efs", "warbloom.gxp"};
    double loudest[3] = {};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        const auto full = automatic_play(files[i], 100);
        const auto usual = automatic_play(files[i], 70);
        const auto silent = automatic_play(files[i], 0);
        loudest[i] = loudest_second_dbfs(full);
        RecordProperty(std::string(files[i]) + "_loudest_second_dbfs", std::to_string(loudest[i]));
        RecordProperty(std::string(files[i]) + "_peak", std::to_string(peak(full)));
        // The limiter keeps the loudest below full scale; the volume's gain
        // is its fraction squared (70: -6.2 dB), the limiter aside.
        EXPECT_LT(peak(full), 32000);
        EXPECT_GT(peak(full), 3000);
        EXPECT_NEAR(loudest[i] - loudest_second_dbfs(usual), 6.2, 1.0);
        EXPECT_EQ(peak(silent), 0);
    }
    const auto [quietest, loudest_file] =
        std::minmax_element(std::begin(loudest), std::end(loudest));
    EXPECT_LE(*loudest_file - *quietest, 3.0)
        << "bgm " << loudest[0] << ", efs " << loudest[1] << ", gxp " << loudest[2] << " dBFS";
}

// The power of `s` at `hz` (Goertzel).
double power_at(const std::vector<int16_t>& s, double hz) {
    const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 48000.0);
    double s1 = 0, s2 = 0;
    for (const int16_t x : s) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST(ProgramSound, the_machines_speaker_rolls_off_the_beepers_low_notes_and_leaves_the_fm_board) {
    const auto ideal = automatic_play("warbloom.bgm", 70);
    const auto machine = automatic_play("warbloom.bgm", 70, " --speaker=machine");
    ASSERT_EQ(machine.size(), ideal.size());
    // The default song's notes lie between about 130 Hz and 2 kHz: below the
    // cone's resonance (450 Hz) they come out far weaker, above it about
    // the same.
    double low_ideal = 0, low_machine = 0, mid_ideal = 0, mid_machine = 0;
    for (double hz = 120; hz < 260; hz += 5) {
        low_ideal += power_at(ideal, hz);
        low_machine += power_at(machine, hz);
    }
    for (double hz = 1500; hz < 3000; hz += 25) {
        mid_ideal += power_at(ideal, hz);
        mid_machine += power_at(machine, hz);
    }
    EXPECT_LT(low_machine, low_ideal / 10) << "at least 10 dB down below 260 Hz";
    EXPECT_NEAR(10 * std::log10(mid_machine / mid_ideal), 0.0, 1.5) << "1.5-3 kHz";
    // The FM board's sound is the same sample for sample.
    EXPECT_EQ(automatic_play("warbloom.gxp", 70, " --speaker=machine"),
              automatic_play("warbloom.gxp", 70));
}

}  // namespace
