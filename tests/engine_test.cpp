// The engine's beginning and end: clock counts per machine, the buffers it
// takes from the arena, a second start, and the way out without memory.
#include "music/engine.h"

#include "app/app.h"
#include "music/arena.h"
#include "tests/support.h"

namespace {

using host::MachineKind;

struct ClockCase {
    MachineKind kind;
    uint32_t dividend;
    uint16_t period;
    uint16_t period_at_30;
    uint16_t period_at_240;
};

class EngineClockTest : public test::MachineTest,
                        public ::testing::WithParamInterface<ClockCase> {};

TEST_P(EngineClockTest, takes_the_clock_count_of_the_machine) {
    const ClockCase& c = GetParam();
    remake(c.kind);
    ASSERT_EQ(music_init(8192), RESULT_OK);
    EXPECT_EQ(music_engine.tempo_dividend, c.dividend);
    EXPECT_EQ(music_engine.timer_period, c.period);
    EXPECT_EQ(music_set_tempo(30), RESULT_OK);
    EXPECT_EQ(music_engine.timer_period, c.period_at_30);
    EXPECT_EQ(music_set_tempo(240), RESULT_OK);
    EXPECT_EQ(music_engine.timer_period, c.period_at_240);
    EXPECT_EQ(music_set_tempo(29), ERR_RANGE);
    EXPECT_EQ(music_set_tempo(241), ERR_RANGE);
    EXPECT_EQ(music_engine.timer_period, c.period_at_240);
    EXPECT_TRUE(m().cpu().interrupts_enabled());
    music_finish();
}

INSTANTIATE_TEST_SUITE_P(
    Machines, EngineClockTest,
    ::testing::Values(ClockCase{MachineKind::kDosV, 960, 8, 32, 4},
                      ClockCase{MachineKind::kPc98_8MHz, 239520, 1996, 7984, 998},
                      ClockCase{MachineKind::kPc98, 294960, 2458, 9832, 1229}));

class EngineTest : public test::MachineTest {};

TEST_F(EngineTest, starts_with_zeroed_buffers_and_its_initial_fields) {
    ASSERT_EQ(music_init(8192), RESULT_OK);
    const MusicEngine& e = music_engine;
    EXPECT_EQ(e.initialised, 1);
    EXPECT_EQ(e.part_buffer_size, 8192);
    EXPECT_EQ(e.song_count, 0);
    EXPECT_EQ(e.selected_song, 0);
    EXPECT_EQ(e.repeat, 1);
    EXPECT_EQ(e.playing, 0);
    EXPECT_EQ(e.songs_enabled, 1);
    EXPECT_EQ(e.effects_enabled, 1);
    for (int i = 0; i < SONG_MAX; ++i) {
        EXPECT_EQ(e.song_tempo[i], 120);
    }
    for (int p = 0; p < PART_COUNT; ++p) {
        ASSERT_EQ(e.parts[p].buffer.off, 0);
        for (uint32_t off = 0; off <= 8192; ++off) {
            ASSERT_EQ(sys_peekb(e.parts[p].buffer.seg, static_cast<uint16_t>(off)), 0)
                << "part " << p << " byte " << off;
        }
    }
    // Part 0's buffer lies highest; each block is its size plus a header.
    EXPECT_EQ(e.parts[0].buffer.seg, music_arena.end - 513);  // 8193 bytes
    EXPECT_LT(e.parts[1].buffer.seg, e.parts[0].buffer.seg);
    EXPECT_EQ(e.effects[15].buffer.seg, music_arena.top + 1);
    // An effect buffer holds 256 values and the end word: 514 bytes.
    EXPECT_EQ(e.effects[14].buffer.seg - e.effects[15].buffer.seg, 34);  // 33 and a header
}

TEST_F(EngineTest, buffer_size_below_1_means_4096) {
    struct Case {
        int16_t size;
        int16_t taken;   // the buffer's size
        uint16_t paras;  // part 0's buffer, its size and the end byte
    };
    for (Case c :
         {Case{0, 4096, 257}, Case{-5, 4096, 257}, Case{1, 1, 1}, Case{32767, 32767, 2048}}) {
        front::reset_logic_state();
        remake(MachineKind::kPc98);
        ASSERT_EQ(music_init(c.size), RESULT_OK) << c.size;
        EXPECT_EQ(music_engine.part_buffer_size, c.taken);
        uint16_t part0_paras =
            static_cast<uint16_t>(music_arena.end - music_engine.parts[0].buffer.seg);
        EXPECT_EQ(part0_paras, c.paras) << c.size;
    }
}

TEST_F(EngineTest, a_second_init_changes_nothing_but_the_machine_flags) {
    ASSERT_EQ(music_init(8192), RESULT_OK);
    music_engine.song_count = 3;
    Arena arena = music_arena;
    sys_machine_flags = 0;
    ASSERT_EQ(music_init(1000), RESULT_OK);
    EXPECT_EQ(sys_machine_flags, 0x20);  // detection ran again
    EXPECT_EQ(music_engine.song_count, 3);
    EXPECT_EQ(music_engine.part_buffer_size, 8192);
    EXPECT_EQ(music_arena.top, arena.top);
}

TEST_F(EngineTest, finish_gives_every_buffer_back_to_the_gap) {
    ASSERT_EQ(music_init(8192), RESULT_OK);
    music_finish();
    EXPECT_EQ(music_arena.top, music_arena.end);
    EXPECT_EQ(music_arena.first_free, 0);
    EXPECT_EQ(music_arena.low, music_arena.base);
}

// Room for the part buffers of 8192 bytes but not for all effect buffers.
host::MachineConfig tight_memory(const host::Machine& fresh, uint16_t arena_paras) {
    host::MachineConfig config;
    config.memory_top =
        static_cast<uint16_t>(fresh.dos().psp_segment() + config.program_paras + 1 + arena_paras);
    return config;
}

TEST_F(EngineTest, without_room_init_fails_and_finish_frees_what_it_got) {
    remake(MachineKind::kPc98, tight_memory(m(), 3 * 514 + 5 * 34));
    EXPECT_EQ(music_init(8192), ERR_OVERFLOW);
    EXPECT_EQ(music_engine.initialised, 0);
    EXPECT_NE(music_engine.effects[4].buffer.seg, 0);
    EXPECT_EQ(music_engine.effects[5].buffer.seg, 0);
    music_finish();
    EXPECT_EQ(music_arena.top, music_arena.end);
    EXPECT_EQ(music_arena.first_free, 0);
}

TEST_F(EngineTest, program_reports_too_little_memory_and_exits_1) {
    for (const char* file : {"song.bgm", "fx.efs"}) {
        remake(MachineKind::kPc98, tight_memory(m(), 100));
        host::Machine::State before = m().snapshot();
        EXPECT_EQ(test::run_program({"warbloom.exe", file}), 1);
        // BGMファイルを読み込む為のメモリが足りません
        EXPECT_EQ(
            m().recorder()->console,
            "BGM\x83t\x83@\x83"
            "C\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDE\x88\xD7\x82\xCC\x83\x81\x83\x82"
            "\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1")
            << file;
        EXPECT_NE(m().recorder()->console.back(), '\n');  // the cursor stays on the message's line
        EXPECT_TRUE(m().recorder()->standard_output.empty());
        EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
    }
}

TEST_F(EngineTest, with_memory_the_program_starts_and_finishes_the_engine) {
    host::Machine::State before = m().snapshot();
    EXPECT_EQ(test::run_program({"warbloom.exe", "nosuch.bgm"}), 1);
    EXPECT_EQ(music_engine.initialised, 1);
    EXPECT_EQ(music_arena.top, music_arena.end);
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

}  // namespace
