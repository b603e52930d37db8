// The song file loader: how a BGM file's bytes become part texts, songs and
// results, on small files written for each case.
#include "music/loader.h"

#include <fstream>
#include <string>
#include <vector>

#include "music/arena.h"
#include "music/engine.h"
#include "tests/support.h"

namespace {

class LoaderTest : public test::MachineTest {
protected:
    void SetUp() override { ASSERT_EQ(music_init(8192), RESULT_OK); }

    int16_t load(const std::string& bytes, int16_t tempo = 0, int16_t print = 0) {
        path_ = test::temp_path("song.bgm");
        std::ofstream(path_, std::ios::binary) << bytes;
        return music_load_songs(path_.c_str(), tempo, print);
    }

    // Part k's text of song n, up to its zero byte.
    static std::string text(int n, int k) {
        SysFar buf = music_engine.parts[k].buffer;
        std::string out;
        for (uint16_t off = music_engine.song_start[n - 1];; ++off) {
            uint8_t c = sys_peekb(buf.seg, off);
            if (c == 0) {
                return out;
            }
            out.push_back(static_cast<char>(c));
        }
    }

    std::string path_;
};

struct TextCase {
    const char* name;
    std::string file;
    std::vector<std::vector<std::string>> songs;  // per song, its three part texts
};

class LoaderTextTest : public LoaderTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(LoaderTextTest, splits_the_file_into_songs_and_part_texts) {
    const TextCase& c = GetParam();
    ASSERT_EQ(load(c.file), RESULT_OK);
    ASSERT_EQ(music_engine.song_count, static_cast<int16_t>(c.songs.size()));
    for (size_t n = 0; n < c.songs.size(); ++n) {
        for (int k = 0; k < PART_COUNT; ++k) {
            EXPECT_EQ(text(static_cast<int>(n + 1), k), c.songs[n][static_cast<size_t>(k)])
                << "song " << n + 1 << " part " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, LoaderTextTest,
    ::testing::Values(
        TextCase{"lines_join_per_part", "CDE, EGB, G\nFGA, ABC, B", {{"CDEFGA", "EGBABC", "GB"}}},
        TextCase{"cr_stays_in_the_part_current_at_line_end",
                 "CDE, EGB, G\r\nFGA\r\n",
                 {{"CDEFGA\r", "EGB", "G\r"}}},
        TextCase{"comment_drops_the_rest_of_the_line", "C D E ; comment\nF G", {{"CDEFG", "", ""}}},
        TextCase{
            "comment_takes_its_line_end_along", "CDE, EFG ; comment\nGAB", {{"CDE", "EFGGAB", ""}}},
        TextCase{"hash_is_a_comment_and_plus_a_sharp", "C+4 C#4 D\nE", {{"C+4CE", "", ""}}},
        TextCase{"colon_separates_and_parts_stop_at_2", "C:D:E:F,G", {{"C", "D", "EFG"}}},
        TextCase{"title_is_not_stored", "\"My Song\"CDE", {{"CDE", "", ""}}},
        TextCase{
            "open_title_runs_to_the_line_end_and_keeps_the_part", "C,\"title\nD", {{"C", "D", ""}}},
        TextCase{"lower_case_becomes_upper", "cde, l8ab", {{"CDE", "L8AB", ""}}},
        TextCase{"songs_share_their_offsets",
                 "CDEF,G\n*AB,CDEFGAB,C*R",
                 {{"CDEF", "G", ""}, {"AB", "CDEFGAB", "C"}, {"R", "", ""}}},
        TextCase{"a_final_star_closes_an_empty_song", "C*\n", {{"C", "", ""}, {"", "", ""}}},
        TextCase{"a_later_song_may_have_an_empty_part_0", "C*,D", {{"C", "", ""}, {"", "D", ""}}},
        TextCase{"ff_ends_the_file",
                 std::string("C\xFF"
                             "D*E"),
                 {{"C", "", ""}}},
        TextCase{"end_mark_in_a_comment_ends_the_file", "C;x", {{"C", "", ""}}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(LoaderTest, song_starts_advance_by_the_longest_part_plus_one) {
    ASSERT_EQ(load("CDEF,G\n*AB,CDEFGAB,C*R"), RESULT_OK);
    EXPECT_EQ(music_engine.song_start[0], 0);
    EXPECT_EQ(music_engine.song_start[1], 5);
    EXPECT_EQ(music_engine.song_start[2], 13);
    EXPECT_EQ(music_engine.fill_offset, 15);
    // The parts are rewound to the first song with their first events read.
    EXPECT_EQ(music_engine.parts[0].note, 'C');
    EXPECT_EQ(music_engine.parts[1].note, 'G');
    EXPECT_EQ(music_engine.selected_song, 0);
    EXPECT_EQ(music_engine.playing, 0);
}

TEST_F(LoaderTest, a_zero_byte_ends_the_part_text_for_the_player) {
    ASSERT_EQ(load(std::string("C\0D", 3)), RESULT_OK);
    EXPECT_EQ(text(1, 0), "C");
    SysFar buf = music_engine.parts[0].buffer;
    EXPECT_EQ(sys_peekb(buf.seg, 2), 'D');  // stored, never played
    EXPECT_EQ(music_engine.fill_offset, 4);
}

struct ResultCase {
    const char* name;
    std::string file;
    int16_t result;
    int16_t song_count;
};

class LoaderResultTest : public LoaderTest, public ::testing::WithParamInterface<ResultCase> {};

std::string songs(int n, const std::string& separator) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += "CDE" + separator;
    }
    return out;
}

TEST_P(LoaderResultTest, gives_the_result_of_the_file) {
    const ResultCase& c = GetParam();
    EXPECT_EQ(load(c.file), c.result);
    EXPECT_EQ(music_engine.song_count, c.song_count);
    // The read buffer is back and the file closed, whatever the result.
    EXPECT_EQ(music_arena.low, music_arena.base);
    EXPECT_EQ(m().dos().files().open_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Results, LoaderResultTest,
    ::testing::Values(
        ResultCase{"sixteen_songs", songs(15, "*") + "CDE", RESULT_OK, 16},
        ResultCase{"sixteen_stars_make_seventeen", songs(16, "*"), ERR_TOO_MANY, 17},
        ResultCase{"begins_with_a_star", "*CDE", ERR_FORMAT, 1},
        ResultCase{"first_part_0_only_commands", "T120 L8 O3, CDE", ERR_FORMAT, 1},
        ResultCase{"empty_file", "", ERR_FORMAT, 1},
        ResultCase{"comments_only", "; nothing\n; at all\n", ERR_FORMAT, 1},
        ResultCase{"longest_part_8191_fits", std::string(8191, 'C'), RESULT_OK, 1},
        ResultCase{"longest_part_8192_overflows", std::string(8192, 'C'), ERR_OVERFLOW, 1},
        ResultCase{"second_song_fills_the_rest",
                   std::string(4000, 'C') + "*" + std::string(4190, 'D'), RESULT_OK, 2},
        ResultCase{"second_song_one_too_long",
                   std::string(4000, 'C') + "*" + std::string(4191, 'D'), ERR_OVERFLOW, 2}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(LoaderTest, bytes_that_do_not_fit_appear_nowhere) {
    // 8192 characters fit with their zero; the 'Y' after them is dropped.
    ASSERT_EQ(load(std::string(8191, 'C') + "XY,Z"), ERR_OVERFLOW);
    for (int k = 0; k < PART_COUNT; ++k) {
        SysFar buf = music_engine.parts[k].buffer;
        for (uint32_t off = 0; off <= 8192; ++off) {
            ASSERT_NE(sys_peekb(buf.seg, static_cast<uint16_t>(off)), 'Y') << k << " " << off;
        }
        // The header of the block above each buffer is intact.
        uint16_t header_above = static_cast<uint16_t>(buf.seg + 513);  // 8193 bytes
        if (header_above != music_arena.end) {
            EXPECT_EQ(sys_peekw(header_above, 0), 1) << k;
        }
    }
    SysFar p0 = music_engine.parts[0].buffer;
    EXPECT_EQ(sys_peekb(p0.seg, 8191), 'X');
    EXPECT_EQ(sys_peekb(p0.seg, 8192), 0);
    EXPECT_EQ(sys_peekb(music_engine.parts[1].buffer.seg, 0), 'Z');
    EXPECT_EQ(music_engine.song_count, 1);
    EXPECT_EQ(music_engine.fill_offset, 0);  // not registered
}

TEST_F(LoaderTest, a_file_that_cannot_be_opened_changes_nothing) {
    EXPECT_EQ(music_load_songs((::testing::TempDir() + "/nosuch.bgm").c_str(), 0, 0), ERR_OPEN);
    EXPECT_EQ(music_engine.song_count, 0);
    EXPECT_EQ(music_engine.fill_offset, 0);
}

TEST_F(LoaderTest, no_room_for_the_read_buffer_closes_the_file) {
    // Fill the gap between the arena's ends: 3 * 8192 + 1 bytes no longer fit.
    uint16_t seg = 0;
    uint16_t gap = static_cast<uint16_t>(music_arena.top - music_arena.low);
    while (gap > 4096) {
        ASSERT_EQ(music_arena_take_low(65535, &seg), RESULT_OK);
        gap = static_cast<uint16_t>(music_arena.top - music_arena.low);
    }
    if (gap > 1500) {
        ASSERT_EQ(music_arena_take_low(static_cast<uint16_t>((gap - 1500) * 16), &seg), RESULT_OK);
    }
    EXPECT_EQ(load("CDE"), ERR_OVERFLOW);
    EXPECT_EQ(m().dos().files().open_count(), 0);
    EXPECT_EQ(music_engine.song_count, 0);
}

TEST_F(LoaderTest, a_tempo_argument_sets_every_song_and_the_current_tempo) {
    struct Case {
        int16_t tempo;
        int16_t expected;
        uint16_t period;  // 294960 / the tempo
    };
    for (Case c :
         {Case{150, 150, 1966}, Case{20, 120, 2458}, Case{0, 120, 2458}, Case{241, 120, 2458}}) {
        front::reset_logic_state();
        remake(host::MachineKind::kPc98);
        ASSERT_EQ(music_init(8192), RESULT_OK);
        ASSERT_EQ(load("C*D*E", c.tempo), RESULT_OK);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(music_engine.song_tempo[n], c.expected) << c.tempo;
        }
        EXPECT_EQ(music_engine.timer_period, c.period) << c.tempo;
    }
}

TEST_F(LoaderTest, titles_go_to_the_console_only_when_asked) {
    ASSERT_EQ(load("\"First\"C*\"Second\nD", 0, 1), RESULT_OK);
    EXPECT_EQ(m().recorder()->console, "First\r\nSecond\r\n");
    front::reset_logic_state();
    remake(host::MachineKind::kPc98);
    ASSERT_EQ(music_init(8192), RESULT_OK);
    ASSERT_EQ(load("\"First\"C", 0, 0), RESULT_OK);
    EXPECT_EQ(m().recorder()->console, "");
}

TEST_F(LoaderTest, a_t_command_at_the_first_songs_start_sets_the_tempo) {
    ASSERT_EQ(load("T60 CDE*T200 C"), RESULT_OK);
    // Each song's check rewinds to the first song: its T60 is the last read.
    EXPECT_EQ(music_engine.timer_period, 4916);  // 294960 / 60
    EXPECT_EQ(music_engine.song_tempo[1], 120);
}

}  // namespace
