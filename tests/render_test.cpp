// A song played on the model and heard through the synthesis: the pitch of
// each note as the listener hears it, and the silence of the rests; the whole
// program in automatic play, restarting its song at every step.
#include <cmath>
#include <string>
#include <vector>

#include "front/sound/synth.h"
#include "music/control.h"
#include "music/engine.h"
#include "music/loader.h"
#include "tests/spectrum.h"
#include "tests/support.h"

namespace {

using host::MachineKind;

class RenderTest : public test::MachineTest {
protected:
    // Plays song 1 of `song` for `seconds` in fast mode, rendering the
    // speaker at 48 kHz.
    std::vector<float> play(MachineKind kind, const std::string& song, double seconds) {
        remake(kind);
        front::BeeperSynth synth(m().tone_clock_hz());
        m().set_beeper_sink([&synth](const host::BeeperSegment& s) {
            synth.begin(front::ToneSegment{s.start, s.period, s.phase, s.level});
        });
        EXPECT_EQ(music_init(8192), RESULT_OK);
        m().dos().files().add_file("R.BGM", song);
        EXPECT_EQ(music_load_songs("R.BGM", 0, 0), RESULT_OK);
        EXPECT_EQ(music_select_song(1), RESULT_OK);
        EXPECT_EQ(music_play(), RESULT_OK);
        uint64_t end = static_cast<uint64_t>(seconds * m().tone_clock_hz());
        front::Samples out;
        while (m().now() < end) {
            sys_idle();
            uint64_t now = std::min(m().now(), end);
            if (now - synth.rendered_tick() > m().tone_clock_hz() / 100) {
                synth.render_until(now, out);
            }
        }
        synth.render_until(end, out);
        music_finish();
        m().set_beeper_sink(nullptr);
        return {out.begin(), out.end()};
    }

    // Runs the program on a file of sixteen copies of `song` (whichever piece
    // a step picks, it is that song) in automatic play for `seconds`, then types
    // a key: the speaker as heard at 48 kHz, and where each step's sound
    // begins and ends (the first audible segment after the gate closed, and
    // the gate's closing), in samples.
    struct Session {
        std::vector<float> samples;
        std::vector<std::pair<size_t, size_t>> steps;
    };
    Session automatic_play(MachineKind kind, const std::string& song, double seconds) {
        remake(kind);
        const uint64_t hz = m().tone_clock_hz();
        front::BeeperSynth synth(hz);
        Session session;
        front::Samples samples;
        bool sounding = false;
        uint64_t step_start = 0;
        m().set_beeper_sink([&](const host::BeeperSegment& s) {
            const bool gate_closed = s.period == 0 && s.level == 0;
            const bool audible = s.period != 0 && hz <= 20000.0 * s.period;
            if (gate_closed && sounding) {
                session.steps.emplace_back(synth.samples_before(step_start),
                                           synth.samples_before(s.start));
            }
            if (audible && !sounding) {
                step_start = s.start;
            }
            sounding = gate_closed ? false : sounding || audible;
            synth.begin(front::ToneSegment{s.start, s.period, s.phase, s.level});
        });
        m().set_time_sink([&](uint64_t now) {
            if (now - synth.rendered_tick() > hz / 100) {
                synth.render_until(now, samples);
            }
        });
        std::string file = "\"the same song sixteen times\"\n" + song;
        for (int i = 1; i < 16; ++i) {
            file += "\n*\n" + song;
        }
        m().dos().files().add_file("R.BGM", file);
        m().at_time(static_cast<uint64_t>(seconds * static_cast<double>(hz)),
                    [this] { m().type_key('q'); });
        EXPECT_EQ(test::run_program({"warbloom.exe", "R.BGM", "0"}), 0);
        synth.render_until(m().now(), samples);
        session.samples.assign(samples.begin(), samples.end());
        m().set_time_sink(nullptr);
        m().set_beeper_sink(nullptr);
        return session;
    }
};

// The frequency of the tone in samples [from, to): rising zero crossings,
// placed by linear interpolation, counted from the first to the last.
double frequency(const std::vector<float>& s, size_t from, size_t to) {
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0) {
                first = t;
            }
            last = t;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * 48000.0 / (last - first) : 0.0;
}

double rms_dbfs(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += double{s[i]} * s[i];
    }
    double rms = std::sqrt(sum / static_cast<double>(to - from));
    return rms > 0 ? 20.0 * std::log10(rms) : -400.0;
}

double cents(double got, double want) {
    return 1200.0 * std::log2(got / want);
}

struct PitchCase {
    MachineKind kind;
    double clock;
    uint16_t a4;  // the divisor of A at octave 4
    uint16_t e5;  // and of E at octave 5
};

class RenderPitchTest : public RenderTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(RenderPitchTest, notes_sound_at_their_divisors_pitch_and_rests_are_silent) {
    const PitchCase& c = GetParam();
    // A half note of A4, a half rest, a half note of E5: one voice. At tempo
    // 120 a half note lasts 16 part ticks, 0.96 s, from the first part step.
    std::vector<float> s = play(c.kind, "A2R2>E2", 3.2);
    const size_t note = 46080;  // 0.96 s of samples
    const size_t start = 960;   // the first part step comes after 20 ms
    auto window = [&](int k) {
        return std::pair{start + k * note + 4800, start + (k + 1) * note - 4800};
    };
    auto [a_from, a_to] = window(0);
    auto [r_from, r_to] = window(1);
    auto [e_from, e_to] = window(2);
    EXPECT_LT(std::abs(cents(frequency(s, a_from, a_to), c.clock / c.a4)), 0.1);
    EXPECT_LT(std::abs(cents(frequency(s, e_from, e_to), c.clock / c.e5)), 0.1);
    EXPECT_LT(rms_dbfs(s, r_from, r_to), -80.0);
    EXPECT_GT(rms_dbfs(s, a_from, a_to), -20.0);
}

INSTANTIATE_TEST_SUITE_P(Machines, RenderPitchTest,
                         ::testing::Values(PitchCase{MachineKind::kPc98, 2457600, 5586, 3729},
                                           PitchCase{MachineKind::kPc98_8MHz, 1996800, 4536, 3028},
                                           PitchCase{MachineKind::kDosV, 1193180, 2708, 1808}));

class AutomaticPlayTest : public RenderTest, public ::testing::WithParamInterface<MachineKind> {};

TEST_P(AutomaticPlayTest, a_song_of_rests_is_silent_through_every_restart) {
    const auto session = automatic_play(GetParam(), "L1 RRRRRRRRRRRRRRRRRRRR", 5.0);
    ASSERT_GT(session.samples.size(), 4u * 48000);
    double loudest = -400.0;
    for (size_t i = 0; i + 2400 <= session.samples.size(); i += 2400) {
        loudest = std::max(loudest, rms_dbfs(session.samples, i, i + 2400));
    }
    RecordProperty("loudest_50ms_dbfs", std::to_string(loudest));
    EXPECT_LT(loudest, -80.0);
}

TEST_P(AutomaticPlayTest, a_steady_note_has_only_its_harmonics_within_each_step) {
    // A4 restarted at every step: within a step, past the start's settling
    // and before the gate closes, nothing but the note's harmonics.
    const auto session = automatic_play(GetParam(), "L1 O4 AAAAAAAA", 3.0);
    const double a4 = GetParam() == MachineKind::kDosV   ? 1193180.0 / 2708
                      : GetParam() == MachineKind::kPc98 ? 2457600.0 / 5586
                                                         : 1996800.0 / 4536;
    constexpr size_t kWindow = 4096;
    constexpr size_t kSettle = 960;  // 20 ms
    size_t windows = 0;
    double worst = -400.0;
    for (const auto& [from, to] : session.steps) {
        for (size_t at = from + kSettle; at + kWindow + 96 <= to; at += kWindow / 2) {
            worst =
                std::max(worst, test::out_of_harmonics_db(session.samples, at, kWindow, a4, 48000));
            ++windows;
        }
    }
    RecordProperty("worst_out_of_harmonics_db", std::to_string(worst));
    EXPECT_GE(windows, 15u);
    EXPECT_LT(worst, -70.0);
}

INSTANTIATE_TEST_SUITE_P(Machines, AutomaticPlayTest,
                         ::testing::Values(MachineKind::kPc98, MachineKind::kPc98_8MHz,
                                           MachineKind::kDosV));

TEST_F(RenderTest, a_render_is_the_same_every_time) {
    std::vector<float> first = play(MachineKind::kPc98, "CDE,EGB,G", 1.0);
    std::vector<float> second = play(MachineKind::kPc98, "CDE,EGB,G", 1.0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 48000u);
}

}  // namespace
