// The beeper as heard: band-limited synthesis of the tone segments (exact
// pitch, nothing aliased, silent rests, the same samples however the rendering
// is cut up, no drift over a long run), the WAV file writer and the SDL sound
// device's failure and pacing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "front/sound/audio_sdl.h"
#include "front/sound/mix.h"
#include "front/sound/pacing.h"
#include "front/sound/ring.h"
#include "front/sound/synth.h"
#include "front/sound/wav.h"
#include "system/host/fmdriver.h"
#include "system/host/gxp.h"
#include "tests/spectrum.h"

namespace {

using front::BeeperSynth;
using front::Samples;
using front::ToneSegment;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kPc98 = 2457600;       // PC-9801, 5/10 MHz series
constexpr uint32_t kPc98_8MHz = 1996800;  // PC-9801, 8 MHz series
constexpr uint32_t kDosV = 1193180;       // PC/AT

ToneSegment tone(uint64_t start, uint32_t period) {
    return ToneSegment{.start = start, .period = period, .phase = start, .level = 0};
}

ToneSegment constant(uint64_t start, uint8_t level) {
    return ToneSegment{.start = start, .period = 0, .phase = 0, .level = level};
}

// Renders `segments` up to tick `end` in one go.
Samples render(uint32_t clock, const std::vector<ToneSegment>& segments, uint64_t end) {
    BeeperSynth synth(clock, kRate);
    for (const auto& s : segments) {
        synth.begin(s);
    }
    Samples out;
    synth.render_until(end, out);
    return out;
}

uint64_t ticks(uint32_t clock, double seconds) {
    return static_cast<uint64_t>(seconds * clock);
}

// The frequency of the rendered tone from its rising zero crossings (linearly
// interpolated), by a least-squares line through their times.
double measured_hz(std::span<const float> samples, size_t first) {
    std::vector<double> times;
    for (size_t n = first + 1; n < samples.size(); ++n) {
        if (samples[n - 1] < 0.0f && samples[n] >= 0.0f) {
            const double a = samples[n - 1];
            const double b = samples[n];
            times.push_back(static_cast<double>(n - 1) + a / (a - b));
        }
    }
    const double count = static_cast<double>(times.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += times[i];
        sxx += x * x;
        sxy += x * times[i];
    }
    const double period = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return kRate / period;
}

double peak(std::span<const float> samples, size_t first) {
    float p = 0.0f;
    for (size_t i = first; i < samples.size(); ++i) {
        p = std::max(p, std::fabs(samples[i]));
    }
    return p;
}

double dbfs(double amplitude) {
    return 20.0 * std::log10(std::max(amplitude, 1e-30));
}

// Synthesis

struct Note {
    const char* name;
    uint32_t clock;
    uint32_t period;
};

// Steady notes across what the engine plays: the lowest divisor (0, counted
// as 65536) on both PC-9801 clocks, A at octave 1 and 4 on each machine, the
// 2 kHz beep, high notes (even and odd divisors: an odd one is high one tick
// longer than low), B at octave 8 and an effect's 12 kHz.
const Note kNotes[] = {
    {"divisor0_8mhz_30Hz", kPc98_8MHz, 65536},
    {"divisor0_37Hz", kPc98, 65536},
    {"A1_55Hz", kPc98, 44688},
    {"A4_440Hz", kPc98, 5586},
    {"A4_8mhz_440Hz", kPc98_8MHz, 4536},
    {"A4_dosv_441Hz", kDosV, 2708},
    {"beep_2kHz", kPc98, 1229},
    {"C8_4187Hz", kPc98, 587},
    {"dosv_4003Hz", kDosV, 298},
    {"8mhz_4994Hz_odd", kPc98_8MHz, 399},
    {"dosv_4992Hz_odd", kDosV, 239},
    {"B8_7902Hz_odd", kPc98, 311},
    {"tone_hz_12kHz", kPc98_8MHz, 166},
};

class SteadyNote : public testing::TestWithParam<Note> {};

TEST_P(SteadyNote, sounds_its_harmonics_and_nothing_else_within_70_dB) {
    const Note& note = GetParam();
    const auto out = render(note.clock, {tone(0, note.period)}, ticks(note.clock, 1.7));
    const double f0 = static_cast<double>(note.clock) / note.period;
    const double db = test::out_of_harmonics_db(out, kRate / 4, 1 << 16, f0, kRate);
    RecordProperty("out_of_harmonics_db", std::to_string(db));
    EXPECT_LT(db, -70.0) << note.name << " at " << f0 << " Hz";
}

TEST_P(SteadyNote, is_at_the_clock_over_the_divisor_within_a_tenth_of_a_cent) {
    const Note& note = GetParam();
    const auto out = render(note.clock, {tone(0, note.period)}, ticks(note.clock, 10.0));
    const double f0 = static_cast<double>(note.clock) / note.period;
    const double cents = 1200.0 * std::log2(measured_hz(out, kRate / 4) / f0);
    RecordProperty("pitch_error_cents", std::to_string(cents));
    EXPECT_LT(std::fabs(cents), 0.1) << note.name << " at " << f0 << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Notes, SteadyNote, testing::ValuesIn(kNotes),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BeeperSynth, full_square_wave_stays_well_below_clipping) {
    // A steady note peaks near half of its full swing, the lowest one (whose
    // flat tops the DC blocker tilts most) a little higher.
    const auto middle = render(kPc98, {tone(0, 5586)}, ticks(kPc98, 1.0));
    const auto low = render(kPc98, {tone(0, 65536)}, ticks(kPc98, 1.0));
    RecordProperty("peaks", std::to_string(peak(middle, kRate / 2)) + " " +
                                std::to_string(peak(low, kRate / 2)));
    constexpr double kSwing = BeeperSynth::kOutputScale;
    EXPECT_GT(peak(middle, kRate / 2), 0.5 * kSwing);
    EXPECT_LT(peak(middle, kRate / 2), 0.69 * kSwing);
    EXPECT_LT(peak(low, kRate / 2), 0.875 * kSwing);
}

struct HeldCase {
    const char* name;
    uint32_t clock;
    std::vector<ToneSegment> segments;
};

// The speaker held, gated and given waves above hearing, as the engine's
// stops and starts do: the gate opened on a held-high output and closed
// again, a rest after the gate opens, and a start that opens the gate on the
// old divisor and writes the new one before the output's first edge.
const HeldCase kHeld[] = {
    {"held_high_then_closed", kPc98, {constant(1000, 1), constant(90001, 0), constant(200000, 1)}},
    {"rest_after_gate_opens", kPc98_8MHz, {constant(500, 1), {.start = 777, .period = 20}}},
    {"dosv_rest_then_held", kDosV, {{.start = 300, .period = 12}, constant(60000, 1)}},
    {"old_divisor_before_its_first_edge",
     kPc98,
     {constant(1000, 0),
      {.start = 12263, .period = 1229, .phase = 0},  // low, its rising edge at 12290
      {.start = 12290, .period = 25, .phase = 12290}}},
};

TEST(BeeperSynth, held_levels_gate_changes_and_rests_leave_the_cone_at_rest) {
    for (const HeldCase& c : kHeld) {
        const auto out = render(c.clock, c.segments, ticks(c.clock, 0.5));
        EXPECT_EQ(peak(out, 0), 0.0) << c.name;
    }
}

TEST(BeeperSynth, a_tone_starts_and_ends_no_louder_than_it_sounds) {
    // A4 started high, low and half-way through its high span, from the gate
    // closed or held high, and ended by the gate, a held level or a rest at
    // each point of its cycle. (The DC blocker settling on the first cycles
    // adds under 0.25 dB; a start from rest to the counter's level, as the
    // level itself was heard before, would be twice the tone's swing.)
    constexpr uint32_t kPeriod = 5586;
    const double steady = peak(render(kPc98, {tone(0, kPeriod)}, ticks(kPc98, 1.0)), kRate / 2);
    const uint64_t start = 10000, end = ticks(kPc98, 0.2);
    for (const uint64_t phase : {start, start - kPeriod / 2, start - kPeriod / 4}) {
        for (const uint8_t before : {0, 1}) {
            for (uint64_t cut = 0; cut < kPeriod; cut += kPeriod / 7) {
                for (const ToneSegment after :
                     {constant(end + cut, 0), constant(end + cut, 1),
                      ToneSegment{.start = end + cut, .period = 25, .phase = end}}) {
                    const auto out = render(kPc98,
                                            {constant(0, before),
                                             {.start = start, .period = kPeriod, .phase = phase},
                                             after},
                                            ticks(kPc98, 0.4));
                    EXPECT_LE(peak(out, 0), steady * 1.03)
                        << "phase " << phase << " from " << int{before} << " cut " << cut;
                }
            }
        }
    }
}

struct Rest {
    const char* name;
    uint32_t clock;
    ToneSegment rest;  // placed 0.3 s in, after a note or after silence
};

// Rests as the engine sounds them (gate open, a divisor far above hearing)
// and the speaker gated off or held high.
const Rest kRests[] = {
    {"divisor25_98kHz", kPc98, {.period = 25}},
    {"divisor20_8mhz_100kHz", kPc98_8MHz, {.period = 20}},
    {"divisor12_dosv_99kHz", kDosV, {.period = 12}},
    {"divisor1_high", kPc98, {.period = 1}},
    {"divisor2_1MHz", kPc98, {.period = 2}},
    {"divisor59_dosv_20kHz", kDosV, {.period = 59}},
    {"gate_closed", kPc98, {.period = 0, .level = 0}},
    {"held_high", kDosV, {.period = 0, .level = 1}},
};

class RestAfterNote : public testing::TestWithParam<Rest> {};

TEST_P(RestAfterNote, is_below_minus_80_dBFS_once_the_note_has_died_away) {
    const Rest& r = GetParam();
    for (const bool from_silence : {false, true}) {
        const uint64_t at = ticks(r.clock, 0.3);
        ToneSegment rest = r.rest;
        rest.start = at;
        rest.phase = at + 7;
        const std::vector<ToneSegment> segments =
            from_silence ? std::vector{rest} : std::vector{tone(0, r.clock / 440), rest};
        const auto out = render(r.clock, segments, ticks(r.clock, 1.5));
        const double level = dbfs(peak(out, static_cast<size_t>(kRate * 0.5)));
        RecordProperty(from_silence ? "rest_from_silence_dbfs" : "rest_after_note_dbfs",
                       std::to_string(level));
        EXPECT_LT(level, -80.0) << r.name << (from_silence ? " from silence" : " after a note");
    }
}

INSTANTIATE_TEST_SUITE_P(Rests, RestAfterNote, testing::ValuesIn(kRests),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BeeperSynth, is_exactly_silent_with_the_gate_closed) {
    // Before any segment, and a second after a note is gated off (the dying
    // tail is cut to zero rather than left to run into denormals).
    EXPECT_EQ(peak(render(kPc98, {}, ticks(kPc98, 1.0)), 0), 0.0);
    const auto out =
        render(kPc98, {tone(0, 5586), constant(ticks(kPc98, 0.2), 0)}, ticks(kPc98, 2.5));
    EXPECT_EQ(peak(out, static_cast<size_t>(kRate * 1.4)), 0.0);
}

TEST(BeeperSynth, period_65536_is_a_tone_not_a_rest) {
    const auto out = render(kPc98, {tone(0, 65536)}, ticks(kPc98, 2.0));
    EXPECT_GT(dbfs(peak(out, kRate)), -10.0);
}

TEST(BeeperSynth, wave_continues_from_its_phase_when_a_segment_repeats_it) {
    // A new segment with the same period and phase changes nothing, so a
    // model may cut a steady wave into segments wherever it likes; a phase
    // before or after the segment's start means the same wave.
    const uint64_t a = 123457, b = 400001;
    const ToneSegment wave{.start = 0, .period = 5586, .phase = 1000, .level = 0};
    ToneSegment again = wave;
    again.start = a;
    ToneSegment later = wave;
    later.start = b;
    later.phase = wave.phase + 5586 * 1000;
    const auto whole = render(kPc98, {wave}, ticks(kPc98, 0.5));
    EXPECT_EQ(render(kPc98, {wave, again, later}, ticks(kPc98, 0.5)), whole);
}

TEST(BeeperSynth, same_samples_whatever_the_chunking) {
    // An arpeggio with rests, gate changes, odd divisors, segments sharing a
    // start and waves joined mid-cycle, rendered whole and then in chunks of
    // every size with the segments handed over at random points in between.
    std::mt19937_64 random(12345);
    const uint32_t periods[] = {5586, 4431, 3725, 25, 1, 0, 65536, 611, 239, 1229};
    std::vector<ToneSegment> segments;
    uint64_t t = 0;
    for (int i = 0; i < 400; ++i) {
        t += random() % 4 == 0 ? 0 : random() % 80000;
        const uint32_t period = periods[random() % std::size(periods)];
        const uint64_t shift = random() % 70000;  // the wave's phase before or after the start
        segments.push_back(
            ToneSegment{.start = t,
                        .period = period,
                        .phase = random() % 2 == 0 && t >= shift ? t - shift : t + shift,
                        .level = static_cast<uint8_t>(random() % 2)});
    }
    const uint64_t end = t + 100000;
    const auto whole = render(kPc98, segments, end);
    ASSERT_EQ(whole.size(), (end * kRate + kPc98 - 1) / kPc98);

    for (int round = 0; round < 3; ++round) {
        BeeperSynth synth(kPc98, kRate);
        // Into room that holds other values: every sample is the synthesis's
        // own, silence included.
        Samples out(whole.size(), std::numeric_limits<float>::quiet_NaN());
        out.clear();
        size_t next = 0;
        uint64_t now = 0;
        while (now < end) {
            const uint64_t sizes[] = {0, 1, 2, 17, 1000, 60000, 700000};
            now = std::min(end, now + sizes[random() % std::size(sizes)]);
            // Every segment must be handed over before rendering passes its
            // start; some are handed over early.
            while (next < segments.size() && (segments[next].start < now || random() % 3 == 0)) {
                synth.begin(segments[next++]);
            }
            synth.render_until(now, out);
        }
        EXPECT_EQ(out, whole) << "round " << round;
    }
}

TEST(BeeperSynth, long_run_keeps_sample_count_and_edge_timing_exact) {
    // After ten minutes of silence a note starts at a tick whose position in
    // samples has the same fraction as in a short run: the samples must come
    // out the same, exactly ten minutes of samples later.
    for (const uint32_t clock : {kPc98, kPc98_8MHz, kDosV}) {
        const uint64_t soon = clock / 10 + 12345;
        const uint64_t late = soon + uint64_t{clock} * 600;
        const uint64_t span = clock / 5;
        const auto short_run = render(clock, {tone(soon, clock / 440)}, soon + span);

        BeeperSynth synth(clock, kRate);
        synth.begin(tone(late, clock / 440));
        Samples out;
        uint64_t count = 0;
        for (uint64_t t = 0; t < late + span;) {
            t = std::min(late + span, t + 9876543);
            synth.render_until(t, out);
            count += out.size();
            if (t < late) {
                ASSERT_EQ(peak(out, 0), 0.0);
                out.clear();
            }
        }
        const uint64_t expected = ((late + span) * kRate + clock - 1) / clock;
        EXPECT_EQ(count, expected) << clock;
        EXPECT_EQ(synth.samples_rendered(), expected) << clock;
        // `out` holds the last chunks, from before the note on; so does the
        // short run. Their ends must agree sample for sample.
        ASSERT_EQ(count, short_run.size() + kRate * 600);
        const size_t n = std::min(out.size(), short_run.size());
        ASSERT_GT(n, short_run.size() - soon * kRate / clock);
        const Samples tail(short_run.end() - static_cast<ptrdiff_t>(n), short_run.end());
        out.erase(out.begin(), out.end() - static_cast<ptrdiff_t>(n));
        EXPECT_EQ(out, tail) << clock;
    }
}

// The mix

// The FM board's chip: a built-in voice on each FM channel, overlapping
// notes, a channel keyed off inside a render and on again, writes on one
// tick, and an SSG tone with noise.
std::vector<host::OpnWrite> fm_writes(uint32_t clock) {
    const uint64_t ms = clock / 1000;
    std::vector<host::OpnWrite> w;
    for (uint8_t ch = 0; ch < 3; ++ch) {
        const host::OpnVoice& v = host::builtin_fm_voice(ch == 2 ? 3 : ch);
        for (const host::OpnRegister& r : host::opn_voice_registers(ch, v, 0)) {
            w.push_back({0, r.reg, r.value});
        }
    }
    auto key_on = [&](uint64_t t, uint8_t ch, uint8_t block, uint16_t fnum) {
        w.push_back(
            {t, static_cast<uint8_t>(0xA4 + ch), static_cast<uint8_t>(block << 3 | fnum >> 8)});
        w.push_back({t, static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum)});
        w.push_back({t, 0x28, static_cast<uint8_t>(0xF0 | ch)});
    };
    key_on(10 * ms, 0, 4, 1038);
    key_on(10 * ms, 1, 4, 1557);
    key_on(35 * ms + 7, 2, 2, 1038);
    w.push_back({60 * ms, 0x28, 1});
    w.push_back({61 * ms, 0x28, 0});
    key_on(300 * ms, 1, 5, 617);
    w.push_back({300 * ms, 0x28, 1});
    key_on(420 * ms + 1, 0, 3, 1038);
    w.push_back({600 * ms, 0x00, 0x8E});  // SSG A: 440 Hz
    w.push_back({600 * ms, 0x06, 0x10});
    w.push_back({600 * ms, 0x07, 0xB6});  // A's tone and noise
    w.push_back({600 * ms, 0x08, 0x0C});
    w.push_back({900 * ms, 0x28, 0});
    w.push_back({900 * ms, 0x28, 2});
    w.push_back({1200 * ms, 0x08, 0x00});
    key_on(1500 * ms, 2, 6, 1038);
    w.push_back({1800 * ms, 0x28, 2});
    return w;
}

struct VolumeCase {
    int volume;
    float gain;
};

// The square of the volume's fraction; out of range, the nearest end.
const VolumeCase kVolumes[] = {{0, 0.0f},   {50, 0.25f}, {70, 0.49f},
                               {100, 1.0f}, {-5, 0.0f},  {150, 1.0f}};

class MixVolume : public testing::TestWithParam<VolumeCase> {};

TEST_P(MixVolume, is_the_beepers_samples_at_the_volumes_gain) {
    EXPECT_FLOAT_EQ(front::volume_gain(GetParam().volume), GetParam().gain);
    const std::vector<ToneSegment> segments = {tone(0, 5586), constant(ticks(kPc98, 0.2), 0),
                                               tone(ticks(kPc98, 0.3), 1229)};
    const uint64_t end = ticks(kPc98, 0.5);
    const Samples beeper = render(kPc98, segments, end);
    front::SoundMix mix(kPc98, false, GetParam().volume);
    for (const auto& s : segments) {
        mix.tone(s);
    }
    Samples out;
    mix.render_until(end, out);
    ASSERT_EQ(out.size(), beeper.size());
    // The beeper stays below the limiter's knee at every volume.
    for (size_t k = 0; k < out.size(); ++k) {
        ASSERT_EQ(out[k], beeper[k] * front::volume_gain(GetParam().volume)) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, MixVolume, testing::ValuesIn(kVolumes));

TEST(SoundMix, passes_samples_up_to_the_knee_and_bends_louder_ones_below_the_ceiling) {
    for (const float x : {0.0f, 0.1f, -0.3f, front::kKnee, -front::kKnee}) {
        EXPECT_EQ(front::soft_limit(x), x);
    }
    float last = front::kKnee;
    for (float x = front::kKnee + 0.01f; x < 20.0f; x *= 1.1f) {
        const float y = front::soft_limit(x);
        EXPECT_GE(y, last) << x;  // louder stays louder
        EXPECT_LE(y, front::kCeiling) << x;
        EXPECT_LT(y, x) << x;
        EXPECT_EQ(front::soft_limit(-x), -y) << x;
        last = y;
    }
}

TEST(SoundMix, gives_the_same_samples_however_the_renders_are_cut) {
    // The device renders a millisecond at a time, a WAV file 20 ms, the web
    // page a slice: the beeper and the FM board's chip, past the knee at full
    // volume, come out the same bit for bit.
    std::mt19937_64 random(2027);
    const uint32_t periods[] = {5586, 4431, 25, 0, 1229, 9398};
    std::vector<ToneSegment> segments;
    for (uint64_t t = 0; t < ticks(kPc98, 2.0); t += random() % 100000) {
        segments.push_back(tone(t, periods[random() % std::size(periods)]));
    }
    const std::vector<host::OpnWrite> notes = fm_writes(kPc98);
    const uint64_t end = ticks(kPc98, 2.5);
    auto mixed = [&](auto next_tick) {
        front::SoundMix mix(kPc98, true, 100);
        size_t segment = 0;
        size_t note = 0;
        Samples out;
        for (uint64_t now = 0; now < end;) {
            now = std::min(end, next_tick(now));
            while (segment < segments.size() && segments[segment].start < now) {
                mix.tone(segments[segment++]);
            }
            while (note < notes.size() && notes[note].tick < now) {
                mix.opn(notes[note++]);
            }
            mix.render_until(now, out);
        }
        return out;
    };
    const Samples whole = mixed([&](uint64_t) { return end; });
    ASSERT_EQ(whole.size(), front::samples_before(end, kPc98, kRate));
    EXPECT_GT(peak(whole, 0), front::kKnee);
    EXPECT_LT(peak(whole, 0), front::kCeiling);
    for (const uint64_t chunk : {uint64_t{kPc98 / 1000}, uint64_t{kPc98 / 50}, uint64_t{1}}) {
        EXPECT_EQ(mixed([&](uint64_t now) { return now + chunk + random() % (2 * chunk); }), whole)
            << "chunks of about " << chunk << " ticks";
    }
}

// WAV file

class WavFile : public testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path_); }

    std::vector<unsigned char> bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static uint32_t u32(const std::vector<unsigned char>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
    }
    static uint16_t u16(const std::vector<unsigned char>& b, size_t at) {
        return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    }

    std::string path_ = (std::filesystem::temp_directory_path() /
                         ("warbloom_wav_test_" + std::to_string(::getpid()) + ".wav"))
                            .string();
};

TEST_F(WavFile, reads_back_as_16_bit_mono_pcm_with_the_sizes_filled_in) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> first = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f};
    const std::vector<float> second = {2.0f, -3.0f, nan, 1.0f / 32767.0f};
    const std::vector<int16_t> expected = {0, 16384, -16384, 32767, -32767, 32767, -32767, 0, 1};
    {
        // A longer file is there already: nothing of it stays.
        std::ofstream old(path_, std::ios::binary);
        old << std::string(1000, '\xAB');
    }
    {
        front::WavWriter wav;
        ASSERT_TRUE(wav.open(path_, 44100)) << wav.error();
        ASSERT_TRUE(wav.write(first));
        ASSERT_TRUE(wav.write({}));
        ASSERT_TRUE(wav.write(second));
        EXPECT_EQ(wav.samples_written(), expected.size());
        EXPECT_TRUE(wav.close()) << wav.error();
    }
    const auto b = bytes();
    ASSERT_EQ(b.size(), 44 + 2 * expected.size());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);     // fmt chunk size
    EXPECT_EQ(u16(b, 20), 1);       // PCM
    EXPECT_EQ(u16(b, 22), 1);       // mono
    EXPECT_EQ(u32(b, 24), 44100u);  // sample rate
    EXPECT_EQ(u32(b, 28), 88200u);  // bytes per second
    EXPECT_EQ(u16(b, 32), 2);       // block align
    EXPECT_EQ(u16(b, 34), 16);      // bits per sample
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32(b, 40), 2 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(static_cast<int16_t>(u16(b, 44 + 2 * i)), expected[i]) << i;
    }
}

TEST_F(WavFile, converts_a_sample_the_same_wherever_it_falls_in_a_long_write) {
    // Long writes are converted several samples at a time: each case in
    // every position of a group, and in the single samples at the end.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float sample;
        int16_t pcm;
    } cases[] = {
        {0.5f, 16384},  // 16383.5: half away from zero
        {-0.5f, -16384},
        {0.0f, 0},
        {-0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1.5f, 32767},
        {-inf, -32767},
        {inf, 32767},
        {-1.0f / 32767.0f, -1},
        {0.49f / 32767.0f, 0},
        {-0.51f / 32767.0f, -1},
    };
    constexpr size_t kCount = 8 * std::size(cases) + 3;
    std::vector<float> samples;
    for (size_t i = 0; i < kCount; ++i) {
        samples.push_back(cases[i % std::size(cases)].sample);
    }
    {
        front::WavWriter wav;
        ASSERT_TRUE(wav.open(path_)) << wav.error();
        ASSERT_TRUE(wav.write(samples));
        EXPECT_TRUE(wav.close()) << wav.error();
    }
    const auto b = bytes();
    ASSERT_EQ(b.size(), 44 + 2 * kCount);
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(static_cast<int16_t>(u16(b, 44 + 2 * i)), cases[i % std::size(cases)].pcm) << i;
    }
}

TEST_F(WavFile, is_completed_when_the_writer_goes_away_unclosed) {
    {
        front::WavWriter wav;
        ASSERT_TRUE(wav.open(path_));
        ASSERT_TRUE(wav.write(std::vector<float>(10000, 0.25f)));
    }
    const auto b = bytes();
    ASSERT_EQ(b.size(), 44u + 20000u);
    EXPECT_EQ(u32(b, 4), 36u + 20000u);
    EXPECT_EQ(u32(b, 24), 48000u);
    EXPECT_EQ(u32(b, 40), 20000u);
}

TEST_F(WavFile, that_cannot_be_created_says_why_and_takes_no_samples) {
    front::WavWriter wav;
    const std::string bad = path_ + ".d/none/x.wav";
    EXPECT_FALSE(wav.open(bad));
    EXPECT_FALSE(wav.is_open());
    EXPECT_EQ(wav.error(), std::strerror(ENOENT));
    EXPECT_FALSE(wav.write(std::vector<float>(10, 0.0f)));
    EXPECT_TRUE(wav.close());
}

// SDL sound device

TEST(SdlAudioSink, without_a_device_fails_with_a_one_line_reason) {
    front::SdlAudioSink sink;
    front::SdlAudioSink::Options options;
    options.driver = "no-such-driver";
    EXPECT_FALSE(sink.open(options));
    EXPECT_FALSE(sink.is_open());
    EXPECT_FALSE(sink.error().empty());
    EXPECT_EQ(sink.error().find('\n'), std::string::npos);
    EXPECT_FALSE(sink.queue(std::vector<float>(100, 0.0f)));
    EXPECT_EQ(sink.queued_samples(), 0u);
    EXPECT_TRUE(sink.wait_until_queued_at_most(0, std::chrono::milliseconds(0)));
    sink.drain_and_close(std::chrono::milliseconds(0));
}

TEST(SdlAudioSink, queues_and_plays_down_on_a_device_that_consumes_in_real_time) {
    if (!front::SdlAudioSink::available()) {
        GTEST_SKIP() << "built without SDL";
    }
    front::SdlAudioSink sink;
    front::SdlAudioSink::Options options;
    options.driver = "dummy";  // SDL's silent device, played at the sample rate
    options.latency = std::chrono::milliseconds(30);
    ASSERT_TRUE(sink.open(options)) << sink.error();
    EXPECT_EQ(sink.driver_name(), "dummy");
    EXPECT_EQ(sink.target_samples(), 1440u);
    // The device starts with the first samples, not before: it never
    // begins by running dry.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(sink.dry_pulls(), 0u);
    ASSERT_TRUE(sink.queue(std::vector<float>(9600, 0.0f)));
    EXPECT_LE(sink.queued_samples(), 9600u);
    EXPECT_TRUE(sink.wait_until_queued_at_most(sink.target_samples(), std::chrono::seconds(10)));
    EXPECT_LE(sink.queued_samples(), sink.target_samples());
    sink.drain_and_close(std::chrono::seconds(10));
    EXPECT_FALSE(sink.is_open());
}

// Pacing real-time play by the device

TEST(SdlAudioSink, its_buffer_keeps_the_dummy_drivers_clock_and_leaves_a_millisecond_of_the_lead) {
    struct Case {
        int latency_ms;
        int buffer_ms;
    };
    const Case cases[] = {{2, 2},   {5, 2},   {6, 5},   {9, 5},    {10, 5},
                          {20, 10}, {40, 10}, {42, 21}, {100, 42}, {500, 42}};
    for (const Case& c : cases) {
        EXPECT_EQ(front::SdlAudioSink::device_buffer_ms(c.latency_ms), c.buffer_ms)
            << c.latency_ms << " ms";
    }
}

// The device's clock counts the samples it has taken, each buffer's in
// their time: it never goes back, and once the queue has run out it stands
// at what was played, so that the lead is the same when sound comes again.
TEST(SdlAudioSink, its_clock_counts_the_samples_played_and_stands_while_the_queue_is_empty) {
    if (!front::SdlAudioSink::available()) {
        GTEST_SKIP() << "built without SDL";
    }
    front::SdlAudioSink sink;
    front::SdlAudioSink::Options options;
    options.driver = "dummy";
    ASSERT_TRUE(sink.open(options)) << sink.error();
    EXPECT_EQ(sink.device_samples(), 240u);                   // 5 ms, the default latency's
    EXPECT_EQ(sink.clock_ns(), 0);                            // not started
    ASSERT_TRUE(sink.queue(std::vector<float>(2400, 0.0f)));  // 50 ms
    int64_t last = 0;
    while (sink.dry_pulls() == 0) {
        const int64_t now = sink.clock_ns();
        ASSERT_GE(now, last);
        ASSERT_LE(now, 50000000);
        last = now;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_EQ(sink.clock_ns(), 50000000);
    EXPECT_EQ(sink.next_pull_ns(), 50000000);
    ASSERT_TRUE(sink.queue(std::vector<float>(480, 0.0f)));
    EXPECT_TRUE(sink.wait_until_queued_at_most(0, std::chrono::seconds(10)));
    const int64_t resumed = sink.clock_ns();
    EXPECT_GE(resumed, 50000000);
    EXPECT_LE(resumed, 60000000);
    sink.drain_and_close(std::chrono::seconds(1));
}

// What the queue and the device's buffer hold beyond the lead, just after
// the machine rendered, is sound made ahead (the machine then waits while it
// plays down); short of it, none.
TEST(LeadKeeper, counts_what_is_queued_beyond_the_lead_as_surplus) {
    const front::LeadKeeper keeper(336, 192);  // 7 ms
    struct Case {
        size_t queued, until_pull, surplus;
    };
    const Case cases[] = {
        {252, 96, 0},    // just after a wake: a buffer and the spare queued, 2 ms to the pull
        {352, 96, 100},  // 100 samples made ahead
        {600, 0, 252},
        {0, 100, 0},  // short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keeper.surplus(c.queued, c.until_pull, 12), c.surplus)
            << c.queued << " queued, " << c.until_pull << " to the pull";
    }
}

TEST(LeadKeeper, keeps_a_step_more_after_each_dry_spell_once_however_long_it_lasts) {
    // The device's count of dry pulls seen after each chunk, and whether a
    // new spell begins there.
    struct Chunk {
        uint64_t dry_pulls;
        bool new_spell;
    };
    const Chunk chunks[] = {
        {0, false}, {0, false},              // playing
        {1, true},  {3, false}, {4, false},  // a spell over three chunks
        {4, false}, {4, false},              // playing again
        {6, true},  {6, false}, {7, true},   // two spells, a chunk apart
    };
    front::LeadKeeper keeper(288, 192);  // 6 ms, 4 ms a spell
    size_t spells = 0;
    for (const Chunk& c : chunks) {
        SCOPED_TRACE(c.dry_pulls);
        EXPECT_EQ(keeper.after_dry_pulls(c.dry_pulls), c.new_spell);
        spells += c.new_spell ? 1 : 0;
        EXPECT_EQ(keeper.lead(), 288 + spells * 192);
    }
}

// The queue between the machine's thread and the device's

TEST(SampleRing,
     gives_the_reader_every_sample_in_order_across_its_end_and_refuses_more_than_it_holds) {
    front::SampleRing ring(8);
    ASSERT_EQ(ring.capacity(), 8u);
    std::vector<float> out(8);
    const std::vector<float> a = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ring.put(a), 6u);
    EXPECT_EQ(ring.take(std::span<float>(out).first(4)), 4u);
    const std::vector<float> b = {7, 8, 9, 10, 11, 12, 13};  // six fit: 5 and 6 are still in
    EXPECT_EQ(ring.put(b), 6u);
    EXPECT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring.take(out), 8u);
    EXPECT_EQ(out, (std::vector<float>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(ring.take(out), 0u);
    EXPECT_EQ(ring.size(), 0u);
}

TEST(SampleRing, between_two_threads_gives_what_one_thread_gives) {
    // The machine's thread puts chunks of 48, the device's takes buffers of
    // 96, both as fast as they can: the reader gets the writer's sequence
    // exactly, as a single thread putting and taking in turn would.
    constexpr uint32_t kSamples = 48 * 96 * 256;
    front::SampleRing ring(512);
    std::vector<float> got;
    got.reserve(kSamples);
    std::thread reader([&] {
        std::array<float, 96> buffer;
        while (got.size() < kSamples) {
            const size_t n = ring.take(buffer);
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
        }
    });
    std::array<float, 48> chunk;
    for (uint32_t next = 0; next < kSamples;) {
        for (size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<float>((next + i) & 0xFFFFFF);
        }
        size_t put = 0;
        while (put < chunk.size()) {
            put += ring.put(std::span<const float>(chunk).subspan(put));
        }
        next += static_cast<uint32_t>(chunk.size());
    }
    reader.join();
    ASSERT_EQ(got.size(), kSamples);
    for (uint32_t i = 0; i < kSamples; ++i) {
        ASSERT_EQ(got[i], static_cast<float>(i & 0xFFFFFF)) << i;
    }
}

}  // namespace
