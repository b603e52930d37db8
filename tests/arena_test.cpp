// The engine's memory arena on the model's DOS memory: the low end's
// boundaries, the high end's first fit, splitting, joining and the gap.
#include "music/arena.h"

#include "system/sysops.h"
#include "tests/support.h"

namespace {

class ArenaTest : public test::MachineTest {
protected:
    // Remakes the machine so that DOS's largest free block, which becomes the
    // arena, is exactly `paras` paragraphs.
    void arena_of(uint16_t paras) {
        host::MachineConfig config;
        uint16_t free_start =
            static_cast<uint16_t>(m().dos().psp_segment() + config.program_paras + 1);
        config.memory_top = static_cast<uint16_t>(free_start + paras);
        remake(host::MachineKind::kPc98, config);
        ASSERT_TRUE(music_arena_create());
        ASSERT_EQ(music_arena.end - music_arena.base, paras);
    }
    static uint16_t header_of(uint16_t segment) { return static_cast<uint16_t>(segment - 1); }
    static bool in_use(uint16_t header) { return sys_peekw(header, ARENA_HDR_IN_USE) == 1; }
    static uint16_t next_of(uint16_t header) { return sys_peekw(header, ARENA_HDR_NEXT); }
};

TEST_F(ArenaTest, is_the_largest_dos_block_and_starts_empty) {
    arena_of(0x2000);
    EXPECT_EQ(music_arena.low, music_arena.base);
    EXPECT_EQ(music_arena.top, music_arena.end);
    EXPECT_EQ(music_arena.first_free, 0);
    EXPECT_EQ(m().dos().dos_memory().largest_free(), 0);
}

TEST_F(ArenaTest, take_low_rounds_bytes_up_to_paragraphs) {
    arena_of(0x2000);
    struct Case {
        uint16_t bytes;
        uint16_t paras;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{65535, 4096}}) {
        uint16_t before = music_arena.low;
        uint16_t seg = 0;
        ASSERT_EQ(music_arena_take_low(c.bytes, &seg), RESULT_OK) << c.bytes;
        EXPECT_EQ(seg, before) << c.bytes;
        EXPECT_EQ(music_arena.low - before, c.paras) << c.bytes;
    }
}

TEST_F(ArenaTest, release_low_gives_back_the_mark_and_all_after_it) {
    arena_of(0x100);
    uint16_t first = 0, second = 0;
    ASSERT_EQ(music_arena_take_low(160, &first), RESULT_OK);
    ASSERT_EQ(music_arena_take_low(320, &second), RESULT_OK);
    music_arena_release_low(first);
    EXPECT_EQ(music_arena.low, music_arena.base);
}

TEST_F(ArenaTest, an_exact_fit_closes_the_gap_from_both_ends) {
    arena_of(100);
    // 1584 bytes are 99 paragraphs, plus the header: the whole gap.
    uint16_t seg = music_arena_alloc(1584);
    ASSERT_NE(seg, 0);
    EXPECT_EQ(music_arena.top, music_arena.low);
    uint16_t low = 0;
    EXPECT_EQ(music_arena_take_low(1, &low), ERR_OVERFLOW);
    EXPECT_EQ(music_arena.low, music_arena.base);
    EXPECT_EQ(music_arena_alloc(1), 0);

    // The low end may reach top exactly, and no further.
    music_arena_free(seg);
    ASSERT_EQ(music_arena_take_low(100 * 16, &low), RESULT_OK);
    EXPECT_EQ(music_arena.low, music_arena.top);
    EXPECT_EQ(music_arena_alloc(1), 0);
}

TEST_F(ArenaTest, refuses_what_does_not_fit_and_changes_nothing) {
    arena_of(50);
    uint16_t seg = 0;
    EXPECT_EQ(music_arena_take_low(51 * 16, &seg), ERR_OVERFLOW);
    EXPECT_EQ(music_arena_alloc(0), 0);
    EXPECT_EQ(music_arena_alloc(50 * 16), 0);  // needs one more for the header
    EXPECT_EQ(music_arena.low, music_arena.base);
    EXPECT_EQ(music_arena.top, music_arena.end);
}

TEST_F(ArenaTest, without_dos_memory_nothing_is_taken) {
    arena_of(16);
    front::reset_logic_state();  // a second arena: DOS has nothing left
    uint16_t seg = 0;
    EXPECT_EQ(music_arena_take_low(16, &seg), ERR_OVERFLOW);
    EXPECT_EQ(music_arena_alloc(16), 0);
    EXPECT_EQ(music_arena.base, 0);
}

TEST_F(ArenaTest, high_end_blocks_chain_up_to_the_end) {
    arena_of(0x400);
    uint16_t a = music_arena_alloc(160);  // 10 + 1 paragraphs, highest
    uint16_t b = music_arena_alloc(16);   // 1 + 1
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(header_of(a), music_arena.end - 11);
    EXPECT_EQ(next_of(header_of(a)), music_arena.end);
    EXPECT_EQ(header_of(b), music_arena.top);
    EXPECT_EQ(next_of(header_of(b)), header_of(a));
    EXPECT_TRUE(in_use(header_of(a)));
}

TEST_F(ArenaTest, freeing_a_middle_block_then_fitting_it_whole_or_split) {
    arena_of(0x400);
    struct Case {
        uint16_t bytes;  // the request after the free
        bool whole;      // takes the 10-paragraph block whole
    };
    for (Case c : {Case{128, true}, Case{112, false}}) {
        front::reset_logic_state();
        arena_of(0x400);
        uint16_t upper = music_arena_alloc(16);
        uint16_t middle = music_arena_alloc(144);  // 9 + 1 = 10 paragraphs
        uint16_t lower = music_arena_alloc(16);
        ASSERT_NE(lower, 0);
        music_arena_free(middle);
        EXPECT_EQ(music_arena.first_free, header_of(middle));
        EXPECT_FALSE(in_use(header_of(middle)));

        uint16_t again = music_arena_alloc(c.bytes);
        EXPECT_EQ(again, middle) << c.bytes;
        if (c.whole) {
            // 9 paragraphs asked: the one left over is not split off.
            EXPECT_EQ(next_of(header_of(middle)), header_of(upper));
            EXPECT_EQ(music_arena.first_free, 0);
        } else {
            // 8 asked: a free block of 2 paragraphs remains above.
            uint16_t rest = static_cast<uint16_t>(header_of(middle) + 8);
            EXPECT_EQ(next_of(header_of(middle)), rest);
            EXPECT_FALSE(in_use(rest));
            EXPECT_EQ(next_of(rest), header_of(upper));
            EXPECT_EQ(music_arena.first_free, rest);
        }
    }
}

TEST_F(ArenaTest, freed_neighbours_join_and_the_lowest_returns_to_the_gap) {
    arena_of(0x400);
    uint16_t a = music_arena_alloc(16);  // highest
    uint16_t b = music_arena_alloc(16);
    uint16_t c = music_arena_alloc(16);
    uint16_t d = music_arena_alloc(16);  // lowest, at top
    music_arena_free(a);
    music_arena_free(b);  // joins with a above it
    EXPECT_EQ(music_arena.first_free, header_of(b));
    EXPECT_EQ(next_of(header_of(b)), music_arena.end);

    // The lowest block's upper neighbour is in use: only it goes back.
    music_arena_free(d);
    EXPECT_EQ(music_arena.top, header_of(c));
    EXPECT_EQ(music_arena.first_free, header_of(b));

    // Now the lowest has a free neighbour: both go back, and nothing is free.
    music_arena_free(c);
    EXPECT_EQ(music_arena.top, music_arena.end);
    EXPECT_EQ(music_arena.first_free, 0);
}

TEST_F(ArenaTest, the_gap_takes_the_free_neighbour_and_first_free_moves_up) {
    arena_of(0x400);
    uint16_t a = music_arena_alloc(16);  // highest
    uint16_t b = music_arena_alloc(16);
    uint16_t c = music_arena_alloc(16);
    uint16_t d = music_arena_alloc(16);  // lowest
    (void)b;
    music_arena_free(a);
    music_arena_free(c);
    EXPECT_EQ(music_arena.first_free, header_of(c));
    music_arena_free(d);  // d and c go to the gap; a stays free above b
    EXPECT_EQ(music_arena.top, header_of(b));
    EXPECT_EQ(music_arena.first_free, header_of(a));
}

TEST_F(ArenaTest, a_second_free_and_a_stray_segment_are_ignored) {
    arena_of(0x400);
    uint16_t a = music_arena_alloc(16);
    uint16_t b = music_arena_alloc(16);
    uint16_t c = music_arena_alloc(16);
    music_arena_free(b);
    Arena before = music_arena;
    music_arena_free(b);                                           // already free
    music_arena_free(music_arena.low);                             // below top
    music_arena_free(0);                                           // names nothing
    music_arena_free(static_cast<uint16_t>(music_arena.end + 1));  // beyond the arena
    EXPECT_EQ(music_arena.top, before.top);
    EXPECT_EQ(music_arena.first_free, before.first_free);
    EXPECT_TRUE(in_use(header_of(a)));
    EXPECT_TRUE(in_use(header_of(c)));
}

}  // namespace
