// The FM board as the whole program makes it heard: GXP songs played whole
// (--piece=1) through the model's driver and the board's chip to a WAV file,
// measured; and the board's ports, timers and status as the processor sees
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fm/fmlink.h"
#include "system/host/fmdriver.h"
#include "system/ports.h"
#include "tests/spectrum.h"
#include "tests/support.h"

namespace {

constexpr double kRate = 48000.0;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Song 1 of the GXP `text` played whole to a WAV file: its samples.
std::vector<float> play(const std::string& text, const char* kind = "pc98") {
    const std::string gxp = test::temp_path("fm_board.gxp");
    const std::string wav = test::temp_path("fm_board.wav");
    std::ofstream(gxp, std::ios::binary) << text;
    const std::string cmd =
        std::string(WARBLOOM_EXE) + " --machine=" + kind +
        " --piece=1 --clock=fast --input=none --console=/dev/null --audio=" + wav + " " + gxp +
        " </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string bytes = read_file(wav);
    std::vector<float> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const auto s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                            static_cast<uint8_t>(bytes[i + 1]) << 8);
        samples.push_back(static_cast<float>(s) / 32768.0f);
    }
    std::remove(gxp.c_str());
    std::remove(wav.c_str());
    return samples;
}

// The sample file's voice definitions: each "@N = ..." line and the four
// operator lines after it, comments left out.
std::string sample_definitions() {
    std::istringstream in(read_file(std::string(WARBLOOM_ASSETS) + "/warbloom.gxp"));
    std::string line, out;
    int operators = 0;
    while (std::getline(in, line)) {
        const std::string text = line.substr(0, line.find(';'));
        if (text.find('=') != std::string::npos && text.find('@') != std::string::npos) {
            out += text + "\n";
            operators = 4;
        } else if (operators > 0 && text.find_first_of("0123456789") != std::string::npos) {
            out += text + "\n";
            --operators;
        }
    }
    return out;
}

// The power of the partial at `hz`: the spectrum's bins within 8 of it.
double partial_power(const std::vector<double>& power, double hz, size_t n) {
    const double bin = static_cast<double>(n) / kRate;
    const auto centre = static_cast<long>(std::lround(hz * bin));
    double sum = 0.0;
    for (long k = std::max(0L, centre - 8);
         k <= std::min<long>(centre + 8, static_cast<long>(power.size()) - 1); ++k) {
        sum += power[static_cast<size_t>(k)];
    }
    return sum;
}

struct VoiceCase {
    const char* piece;  // one steady note of 4 s (T60, a whole note)
    double hz;
};

// The built-in voices and the sample file's own, at notes the file plays
// them at, and the square-wave voice at the pitch of the period the driver
// writes for it (62,400 Hz over 71 for A5, over 239 for C4).
const VoiceCase kVoices[] = {
    {"T60 @0 V15 O4 A1", 440.0},
    {"T60 @1 V15 O5 A1", 880.0},
    {"T60 @2 V15 O4 A1", 440.0},
    {"T60 @3 V15 O2 A1", 110.0},
    {"T60 @3 V15 O3 E1", 164.81},
    {"T60 @10 V15 O5 E1", 659.26},
    {"T60 @11 V15 O5 C1", 523.25},
    {"T60 @12 V15 O4 G1", 392.0},
    {"T60 @13 V15 O5 A1", 880.0},
    {", , , T60 V15 O5 A1", 62400.0 / 71},
    {", , , T60 V15 O4 C1", 62400.0 / 239},
};

class FmVoiceSound : public testing::TestWithParam<VoiceCase> {};

TEST_P(FmVoiceSound, sounds_at_its_written_pitch_with_nothing_off_its_harmonics_below_16_khz) {
    const VoiceCase& c = GetParam();
    const std::vector<float> s = play("GXP1\n" + sample_definitions() + c.piece + "\nEND\n");
    constexpr size_t kN = 32768;
    const size_t first = static_cast<size_t>(0.5 * kRate);
    ASSERT_GE(s.size(), first + kN);
    EXPECT_LE(test::out_of_harmonics_db(s, first, kN, c.hz, kRate, 16000.0), -40.0);
    // The fundamental is there: no partial an octave or a fifth below it.
    const std::vector<double> power = test::power_spectrum(s, first, kN);
    const double fundamental = partial_power(power, c.hz, kN);
    EXPECT_GT(fundamental, 1e4 * partial_power(power, c.hz / 2, kN));
}

INSTANTIATE_TEST_SUITE_P(Voices, FmVoiceSound, testing::ValuesIn(kVoices));

TEST(FmBoardSound, the_bass_is_strongest_at_its_written_pitch_on_every_machine) {
    for (const char* kind : {"pc98", "pc98-8mhz", "dosv"}) {
        SCOPED_TRACE(kind);
        const std::vector<float> s = play("GXP1\nT60 @3 V15 O2 A1\nEND\n", kind);
        constexpr size_t kN = 32768;
        const std::vector<double> power = test::power_spectrum(s, 24000, kN);
        const double fundamental = partial_power(power, 110.0, kN);
        for (int h = 2; h <= 10; ++h) {
            EXPECT_GT(fundamental, partial_power(power, 110.0 * h, kN)) << "harmonic " << h;
        }
        EXPECT_GT(fundamental, 1e4 * partial_power(power, 55.0, kN));
    }
}

TEST(FmBoardSound, a_decay_falls_in_a_straight_line_in_decibels) {
    // A sine alone (connection 7, operators 2-4 silent), decaying at DR 14
    // to nothing (SL 15).
    const std::string voice =
        "@20 = 7 0\n"
        "31 14 0 15 15 0 0 1 0\n"
        "31 0 0 15 0 127 0 1 0\n"
        "31 0 0 15 0 127 0 1 0\n"
        "31 0 0 15 0 127 0 1 0\n";
    const std::vector<float> s = play("GXP1\n" + voice + "T60 @20 V15 O4 A1\nEND\n");
    constexpr size_t kFrame = 480;  // 10 ms
    std::vector<double> db;
    for (size_t at = 0; at + kFrame <= s.size() && at < 4 * 48000; at += kFrame) {
        double sum = 0.0;
        for (size_t i = at; i < at + kFrame; ++i) {
            sum += double{s[i]} * s[i];
        }
        db.push_back(10.0 * std::log10(sum / kFrame + 1e-30));
    }
    const auto peak = std::max_element(db.begin(), db.end());
    // From 3 dB down to 50 dB down: a least-squares line, and each frame on it.
    std::vector<std::pair<double, double>> points;
    for (auto it = peak; it != db.end() && *it > *peak - 50.0; ++it) {
        if (*it < *peak - 3.0) {
            points.emplace_back(static_cast<double>(it - db.begin()) * 0.01, *it);
        }
    }
    ASSERT_GE(points.size(), 50u) << "the decay lasts half a second or more";
    double st = 0, sd = 0, stt = 0, std_ = 0;
    for (const auto& [t, d] : points) {
        st += t;
        sd += d;
        stt += t * t;
        std_ += t * d;
    }
    const auto n = static_cast<double>(points.size());
    const double slope = (n * std_ - st * sd) / (n * stt - st * st);
    const double offset = (sd - slope * st) / n;
    EXPECT_LT(slope, -10.0) << "dB a second";
    for (const auto& [t, d] : points) {
        EXPECT_NEAR(d, offset + slope * t, 0.5) << "at " << t << " s";
    }
}

TEST(FmBoardSound, the_resampler_adds_no_image_or_alias_of_a_chip_sine_above_minus_80_db) {
    // Operator 1 alone, steady (no decay), its multiple taking the note's
    // sine up to 17.6 kHz. The resampling from 55,466.67 to 48,000 samples
    // a second would fold the images at 55,466.67 - f and + f to where
    // they are looked for, where they land in hearing (below 20 kHz; above
    // it the chip's own partials and spurs lie too, and the resampler's own
    // tests take its images alone).
    struct Sine {
        const char* note;
        int ml;
        double hz;  // the note's frequency times the multiple
    };
    const Sine sines[] = {{"O4 A1", 1, 440.0},   {"O6 A1", 1, 1760.0},  {"O7 A1", 1, 3520.0},
                          {"O7 A1", 3, 10560.0}, {"O7 C1", 8, 16744.0}, {"O7 A1", 5, 17600.0}};
    constexpr double kChipRate = 3993600.0 / 72;
    for (const Sine& c : sines) {
        SCOPED_TRACE(c.note + std::string(" x") + std::to_string(c.ml));
        const std::string voice = "@20 = 7 0\n31 0 0 15 0 0 0 " + std::to_string(c.ml) +
                                  " 0\n31 0 0 15 0 127 0 1 0\n31 0 0 15 0 127 0 1 0\n"
                                  "31 0 0 15 0 127 0 1 0\n";
        const std::vector<float> s =
            play("GXP1\n" + voice + "T60 @20 V15 " + std::string(c.note) + "\nEND\n");
        constexpr size_t kN = 32768;
        const std::vector<double> power = test::power_spectrum(s, 24000, kN);
        const double sine = partial_power(power, c.hz, kN);
        for (const double image : {kChipRate - c.hz, kChipRate + c.hz}) {
            double at = std::fmod(image, kRate);
            at = at > kRate / 2 ? kRate - at : at;
            if (at > 20000.0) {
                continue;
            }
            EXPECT_LT(10 * std::log10(partial_power(power, at, kN) / sine), -80.0)
                << "at " << at << " Hz";
        }
    }
}

// The board's ports and the driver's writes through them.

using FmBoardPorts = test::MachineTest;

TEST_F(FmBoardPorts, the_driver_programs_the_chip_through_the_address_and_data_ports) {
    host::FmDriver driver(m());
    test::record_ports(m());
    const std::string text = "GXP1\nT120 @3 V15 O2 A4\nEND\n";
    for (size_t i = 0; i < text.size(); ++i) {
        m().memory().pokeb(0x3000, static_cast<uint16_t>(i), static_cast<uint8_t>(text[i]));
    }
    ASSERT_EQ(fmlink_set_data(SysFar{0, 0x3000}), 1);
    fmlink_play(1);
    // Every write is an address at 188h followed by its value at 18Ah, and
    // among them the note's block and F-number and its key on.
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    const auto& ports = m().recorder()->ports;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].port == FM_ADDRESS_PORT) {
            ASSERT_TRUE(ports[i].write);
            ASSERT_LT(i + 1, ports.size());
            ASSERT_EQ(ports[i + 1].port, FM_DATA_PORT);
            writes.emplace_back(ports[i].value, ports[i + 1].value);
            ++i;
        } else {
            EXPECT_NE(ports[i].port, FM_DATA_PORT);
        }
    }
    // A2 = 110 Hz: block 2, F-number 1040.
    const auto at = [&](std::pair<uint8_t, uint8_t> w) {
        return std::find(writes.begin(), writes.end(), w) - writes.begin();
    };
    const auto high = at({OPN_BLOCK_FNUM_HIGH, 2 << 3 | 1040 >> 8});
    const auto low = at({OPN_FNUM_LOW, 1040 & 0xFF});
    const auto key = at({OPN_KEY, 0xF0});
    EXPECT_LT(high, low);
    EXPECT_LT(low, key);
    EXPECT_LT(key, static_cast<long>(writes.size()));
    fmlink_end();
    EXPECT_EQ(test::joined_errors(m()), "");
}

TEST_F(FmBoardPorts, timers_a_and_b_overflow_at_their_periods_set_their_flags_and_raise_the_line) {
    auto write = [&](uint8_t reg, uint8_t value) {
        m().board().port_out(FM_ADDRESS_PORT, reg);
        m().board().port_out(FM_DATA_PORT, value);
    };
    auto status = [&] { return m().board().port_in(FM_ADDRESS_PORT); };
    // The tick `samples` of the chip after `from`, give or take `by` ticks.
    auto after = [&](uint64_t from, double samples, int by) {
        const double ticks = samples * 72.0 * m().tone_clock_hz() / host::Ym2203::kMasterClockHz;
        return from + static_cast<uint64_t>(std::llround(ticks) + by);
    };
    // Timer A at NA 1000: 24 samples.
    write(OPN_TIMER_A_HIGH, 1000 >> 2);
    write(OPN_TIMER_A_LOW, 1000 & 3);
    uint64_t start = m().now();
    write(OPN_TIMER_CONTROL, OPN_LOAD_A | OPN_ENABLE_A);
    m().time().advance_to(after(start, 24, -2));
    EXPECT_EQ(status(), 0);
    m().time().advance_to(after(start, 24, 2));
    EXPECT_EQ(status(), OPN_STATUS_A);
    // The reset clears the flag; the timer goes on and sets it again.
    write(OPN_TIMER_CONTROL, OPN_LOAD_A | OPN_ENABLE_A | OPN_RESET_A);
    EXPECT_EQ(status(), 0);
    m().time().advance_to(after(start, 48, -2));
    EXPECT_EQ(status(), 0);
    m().time().advance_to(after(start, 48, 2));
    EXPECT_EQ(status(), OPN_STATUS_A);
    // Timer B at NB 200: 56 x 16 samples. Without its enable it sets no
    // flag; timer A, unloaded, sets none either.
    write(OPN_TIMER_B, 200);
    write(OPN_TIMER_CONTROL, OPN_LOAD_B | OPN_RESET_A);
    start = m().now();
    m().time().advance_to(after(start, 56 * 16, 2));
    EXPECT_EQ(status(), 0);
    write(OPN_TIMER_CONTROL, OPN_LOAD_B | OPN_ENABLE_B);
    m().time().advance_to(after(start, 2 * 56 * 16, -2));
    EXPECT_EQ(status(), 0);
    m().time().advance_to(after(start, 2 * 56 * 16, 2));
    EXPECT_EQ(status(), OPN_STATUS_B);
    // The line is held while a flag is set: slave line 4 (INT5) requests.
    EXPECT_NE(m().board().slave_pic().read_command() & (1u << PC98_FM_LINE), 0u);
    write(OPN_TIMER_CONTROL, OPN_RESET_B);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(m().board().slave_pic().read_command() & (1u << PC98_FM_LINE), 0u);
    EXPECT_EQ(test::joined_errors(m()), "");
}

}  // namespace
