// Effects: how an EFS file's bytes become effects, starting and stopping
// them, and how the playback timer sounds their values on each machine.
#include "music/effect.h"

#include <algorithm>
#include <string>
#include <vector>

#include "music/arena.h"
#include "music/control.h"
#include "music/engine.h"
#include "tests/support.h"

namespace {

using host::MachineKind;
using Effects = std::vector<std::vector<uint16_t>>;

// The values of effect slot i, up to its end word (at most 256 values and
// the end word are looked at).
std::vector<uint16_t> slot_values(int i) {
    SysFar buf = music_engine.effects[i].buffer;
    std::vector<uint16_t> out;
    for (uint16_t k = 0; k <= EFFECT_MAX_VALUES; ++k) {
        uint16_t v = sys_peekw(buf.seg, static_cast<uint16_t>(buf.off + 2 * k));
        if (v == 0) {
            return out;
        }
        out.push_back(v);
    }
    out.push_back(0xDEAD);  // no end word within the buffer
    return out;
}

// `n` effects, effect k (1-based) the one value k.
std::string numbered_effects(int n) {
    std::string out;
    for (int k = 1; k <= n; ++k) {
        out += std::to_string(k) + " 0\n";
    }
    return out;
}

// The values 1..n and then 0.
std::string counting_values(int n) {
    std::string out;
    for (int k = 1; k <= n; ++k) {
        out += std::to_string(k) + " ";
    }
    return out + "0\n";
}

std::vector<uint16_t> counting(uint16_t from, uint16_t to) {
    std::vector<uint16_t> out;
    for (uint32_t k = from; k <= to; ++k) {
        out.push_back(static_cast<uint16_t>(k));
    }
    return out;
}

// Whether slot i's read position is at the start of its buffer.
bool rewound(int i) {
    const Effect& fx = music_engine.effects[i];
    return fx.read_pos.seg == fx.buffer.seg && fx.read_pos.off == fx.buffer.off;
}

class EffectTest : public test::MachineTest {
protected:
    void SetUp() override { ASSERT_EQ(music_init(8192), RESULT_OK); }
    // Loads `bytes` as a file of its own.
    int16_t load(const std::string& bytes) {
        std::string name = "FX" + std::to_string(++files_) + ".EFS";
        m().dos().files().add_file(name, bytes);
        return music_load_effects(name.c_str());
    }
    int files_ = 0;
    // Lets virtual time run until the effect has ended (or `ticks` of the
    // tone clock have passed).
    void run_effect(uint64_t ticks) {
        uint64_t end = m().now() + ticks;
        while (music_engine.effect_playing == 1 && m().now() < end) {
            sys_idle();
        }
    }
};

struct LoadCase {
    const char* name;
    std::string file;
    int16_t result;
    Effects effects;
};

class EffectLoadTest : public EffectTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(EffectLoadTest, reads_the_values_into_the_effects) {
    const LoadCase& c = GetParam();
    EXPECT_EQ(load(c.file), c.result);
    ASSERT_EQ(music_engine.effect_count, static_cast<int16_t>(c.effects.size()));
    for (size_t i = 0; i < c.effects.size(); ++i) {
        EXPECT_EQ(slot_values(static_cast<int>(i)), c.effects[i]) << "effect " << i + 1;
    }
    // The read buffer is back and the file closed, whatever the result.
    EXPECT_EQ(music_arena.low, music_arena.base);
    EXPECT_EQ(m().dos().files().open_count(), 0);
    EXPECT_EQ(music_engine.effect_playing, 0);
}

std::string bytes_65535() {
    std::string out(65535 - 6, ' ');
    return out + "100 0\n";
}

INSTANTIATE_TEST_SUITE_P(
    Files, EffectLoadTest,
    ::testing::Values(
        LoadCase{"three_values", "100 200 300 0\n", RESULT_OK, {{100, 200, 300}}},
        LoadCase{"no_final_line_feed_leaves_the_0_untaken", "100 200 300 0", ERR_FORMAT, {}},
        LoadCase{"zero_alone_is_an_empty_effect", "0\n", RESULT_OK, {{}}},
        LoadCase{"semicolon_after_digits_separates", "440;A4\n0\n", RESULT_OK, {{440, 4}}},
        LoadCase{"comment_line", "; 123\n880 0\n", RESULT_OK, {{880}}},
        LoadCase{"comment_to_the_end_of_the_file", "880 0\n; 5 0", RESULT_OK, {{880}}},
        LoadCase{"values_kept_to_16_bits_so_65536_is_0",
                 "70000 65535 65536 0\n",
                 RESULT_OK,
                 {{4464, 65535}, {}}},
        LoadCase{"other_bytes_are_skipped",
                 "-5,6\t7\r\n+8x9\x83\x65"
                 "10 0\n",
                 RESULT_OK,
                 {{5, 6, 7, 8, 9, 10}}},
        LoadCase{"three_effects_the_second_empty",
                 "; rising chirp\n400 500 600 800 1000 0\n0\n1200 900 600 0\n",
                 RESULT_OK,
                 {{400, 500, 600, 800, 1000}, {}, {1200, 900, 600}}},
        LoadCase{
            "an_open_effect_at_the_end_does_not_count", "100 0\n200 300\n", RESULT_OK, {{100}}},
        LoadCase{"the_256th_value_ends_the_effect",
                 counting_values(257),
                 RESULT_OK,
                 {counting(1, 256), {257}}},
        LoadCase{"256_values_then_0_make_an_empty_second",
                 counting_values(256),
                 RESULT_OK,
                 {counting(1, 256), {}}},
        LoadCase{"sixteen_of_seventeen_effects",
                 numbered_effects(17),
                 RESULT_OK,
                 {{1},
                  {2},
                  {3},
                  {4},
                  {5},
                  {6},
                  {7},
                  {8},
                  {9},
                  {10},
                  {11},
                  {12},
                  {13},
                  {14},
                  {15},
                  {16}}},
        LoadCase{"empty_file", "", ERR_FORMAT, {}},
        LoadCase{"comments_only", "; nothing\n;at all 0\n", ERR_FORMAT, {}},
        LoadCase{"ff_ends_the_file",
                 "300 0\n\xFF"
                 "500 0\n",
                 RESULT_OK,
                 {{300}}},
        LoadCase{"65535_bytes_are_read_whole", bytes_65535(), RESULT_OK, {{100}}},
        LoadCase{"65536_bytes_read_as_none", std::string(65530, ' ') + "100 0\n", ERR_FORMAT, {}},
        LoadCase{"longer_files_read_modulo_65536",
                 "100 0\n" + std::string(65530, ' ') + "200 0\n",
                 RESULT_OK,
                 {{100}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(EffectTest, a_second_file_appends_after_the_loaded_effects) {
    ASSERT_EQ(load("100 0\n200 0\n"), RESULT_OK);
    ASSERT_EQ(load("300 0\n"), RESULT_OK);
    EXPECT_EQ(music_engine.effect_count, 3);
    EXPECT_EQ(slot_values(2), std::vector<uint16_t>{300});
    EXPECT_EQ(load(numbered_effects(16)), RESULT_OK);
    EXPECT_EQ(music_engine.effect_count, 16);
    EXPECT_EQ(slot_values(15), std::vector<uint16_t>{13});
    EXPECT_EQ(load("400 0\n"), ERR_FORMAT);  // every slot taken
}

TEST_F(EffectTest, a_missing_file_or_no_room_for_it_changes_nothing) {
    EXPECT_EQ(music_load_effects("NOSUCH.EFS"), ERR_OPEN);
    // The low end is filled up to two paragraphs below the engine's buffers.
    while (music_arena.top - music_arena.low > 2) {
        int paras = std::min(music_arena.top - music_arena.low - 2, 0xFFF);
        uint16_t taken;
        ASSERT_EQ(music_arena_take_low(static_cast<uint16_t>(paras * 16), &taken), RESULT_OK);
    }
    uint16_t low = music_arena.low;
    EXPECT_EQ(load("100 0\n" + std::string(40, ' ')), ERR_OVERFLOW);
    EXPECT_EQ(music_arena.low, low);
    EXPECT_EQ(music_engine.effect_count, 0);
    EXPECT_EQ(m().dos().files().open_count(), 0);
    EXPECT_EQ(load("100 0\n"), RESULT_OK);  // two paragraphs were left
}

TEST_F(EffectTest, start_and_stop_give_their_results) {
    ASSERT_EQ(load("100 0\n200 0\n"), RESULT_OK);
    for (int16_t n : {int16_t{0}, int16_t{3}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
        EXPECT_EQ(music_start_effect(n), ERR_RANGE) << n;
    }
    EXPECT_EQ(music_engine.effect_playing, 0);
    EXPECT_EQ(music_engine.current_effect, 0);
    EXPECT_EQ(music_stop_effect(), ERR_NOT_PLAYING);

    EXPECT_EQ(music_start_effect(2), RESULT_OK);
    EXPECT_EQ(music_engine.effect_playing, 1);
    EXPECT_EQ(music_engine.current_effect, 2);
    EXPECT_TRUE(rewound(1));
    EXPECT_EQ(music_stop_effect(), RESULT_OK);
    EXPECT_EQ(music_stop_effect(), ERR_NOT_PLAYING);
    EXPECT_EQ(music_engine.current_effect, 2);  // left as it was
    EXPECT_FALSE(m().board().speaker_on());
}

TEST_F(EffectTest, with_effects_disabled_a_start_does_nothing) {
    ASSERT_EQ(load("1000 0\n"), RESULT_OK);
    music_enable(1);                        // songs only
    m().recorder()->beeper_events.clear();  // the settings from here on
    EXPECT_EQ(music_start_effect(1), RESULT_OK);
    EXPECT_EQ(music_start_effect(2), ERR_RANGE);  // the range is still checked
    EXPECT_EQ(music_engine.effect_playing, 0);
    EXPECT_EQ(music_engine.current_effect, 0);
    uint64_t end = m().now() + 40u * music_engine.timer_period;
    while (m().now() < end) {
        sys_idle();
    }
    EXPECT_TRUE(m().recorder()->beeper_events.empty());
}

TEST_F(EffectTest, an_empty_effect_ends_at_its_first_effect_tick_in_silence) {
    ASSERT_EQ(load("0\n"), RESULT_OK);
    m().recorder()->beeper_events.clear();  // the settings from here on
    ASSERT_EQ(music_start_effect(1), RESULT_OK);
    // The engine started at time 0: ticks 1..3 pass, tick 4 reads the end word.
    run_effect(40u * music_engine.timer_period);
    EXPECT_EQ(music_engine.effect_playing, 0);
    EXPECT_EQ(m().now() / music_engine.timer_period, 4u);
    EXPECT_TRUE(rewound(0));
    EXPECT_FALSE(m().board().speaker_on());
    for (const auto& e : m().recorder()->beeper_events) {
        EXPECT_FALSE(e.gate) << e.time;
    }
}

// The effect ticks of each machine and the divisors music_tone_hz writes for
// the values of one effect: the machine's tone clock over the frequency, and
// the largest divisor at or below the clock's upper 16 bits.
struct TimingCase {
    MachineKind kind;
    std::vector<uint16_t> divisors;
};

class EffectTimingTest : public EffectTest, public ::testing::WithParamInterface<TimingCase> {};

// Tone-clock time of engine tick k after the engine's start at time 0.
uint64_t engine_tick_time(MachineKind kind, uint64_t k) {
    if (kind == MachineKind::kDosV) {
        // 8 clock interrupts per engine tick, every 4 ticks of the 32,768 Hz crystal.
        return (k * 8 * 4 * 1193180 + 32767) / 32768;
    }
    return k * (kind == MachineKind::kPc98 ? 2458u : 1996u);
}

TEST_P(EffectTimingTest, sounds_each_value_on_ticks_4_8_12_16_of_20) {
    const TimingCase& c = GetParam();
    remake(c.kind);
    ASSERT_EQ(music_init(8192), RESULT_OK);
    ASSERT_EQ(load("100 440 1000 2000 37 38 65535 0\n"), RESULT_OK);
    m().recorder()->beeper_events.clear();  // the settings from here on
    ASSERT_EQ(music_start_effect(1), RESULT_OK);
    run_effect(engine_tick_time(c.kind, 100));
    ASSERT_EQ(music_engine.effect_playing, 0);

    using Event = host::Recorder::BeeperEvent;
    std::vector<Event> want;
    const uint64_t ticks[] = {4, 8, 12, 16, 24, 28, 32};
    for (size_t i = 0; i < c.divisors.size(); ++i) {
        want.push_back(Event{engine_tick_time(c.kind, ticks[i]), c.divisors[i], true});
    }
    std::vector<Event> got;
    for (const auto& e : m().recorder()->beeper_events) {
        if (e.gate) {
            got.push_back(e);
        }
    }
    EXPECT_EQ(got, want);
    // The end word at tick 36 closes the speaker: no song plays.
    ASSERT_FALSE(m().recorder()->beeper_events.empty());
    EXPECT_FALSE(m().recorder()->beeper_events.back().gate);
    EXPECT_EQ(m().recorder()->beeper_events.back().time, engine_tick_time(c.kind, 36));
    music_finish();
}

INSTANTIATE_TEST_SUITE_P(
    Machines, EffectTimingTest,
    ::testing::Values(
        // 2,457,600 Hz: 37 Hz and below take 0xFFFF.
        TimingCase{MachineKind::kPc98, {24576, 5585, 2457, 1228, 0xFFFF, 64673, 37}},
        // 1,996,800 Hz: 30 Hz and below.
        TimingCase{MachineKind::kPc98_8MHz, {19968, 4538, 1996, 998, 53967, 52547, 30}},
        // 1,193,180 Hz: 18 Hz and below.
        TimingCase{MachineKind::kDosV, {11931, 2711, 1193, 596, 32248, 31399, 18}}));

TEST_F(EffectTest, a_start_replaces_the_playing_effect_from_its_first_value) {
    ASSERT_EQ(load("1000 1100 1200 0\n3000 3100 0\n"), RESULT_OK);
    m().recorder()->beeper_events.clear();  // the settings from here on
    ASSERT_EQ(music_start_effect(1), RESULT_OK);
    run_effect(9u * music_engine.timer_period);  // ticks 4 and 8: two values
    ASSERT_EQ(music_start_effect(2), RESULT_OK);
    run_effect(100u * music_engine.timer_period);
    std::vector<uint16_t> got;
    for (const auto& e : m().recorder()->beeper_events) {
        if (e.gate) {
            got.push_back(e.divisor);
        }
    }
    EXPECT_EQ(got, (std::vector<uint16_t>{2457, 2234, 819, 792}));
    EXPECT_FALSE(m().board().speaker_on());
}

}  // namespace
