// The program loading a song file: each result's message and exit code,
// the piece count, and the machine as it was after every way out.
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/texts.h"
#include "music/engine.h"
#include "tests/support.h"

namespace {

struct LoadCase {
    const char* name;
    std::string file;  // contents; empty name means no file at all
    bool exists;
    int code;
    const char* console;
    int16_t pieces;
};

class LoadTest : public test::MachineTest, public ::testing::WithParamInterface<LoadCase> {};

std::string many_songs(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += "CDE*";
    }
    return out;
}

TEST_P(LoadTest, reports_the_result_and_counts_the_pieces) {
    const LoadCase& c = GetParam();
    std::string path = test::temp_path(std::string(c.name) + ".bgm");
    if (c.exists) {
        std::ofstream(path, std::ios::binary) << c.file;
    }
    host::Machine::State before = m().snapshot();
    m().at_time(1, [this] { m().type_key('q'); });  // a key in the first step's wait
    EXPECT_EQ(test::run_program({"warbloom.exe", path}), c.code);
    // A file that loads plays one step, piece 1 (no motion), then ends.
    std::string one_step =
        std::string(APP_FACES[c.pieces >= 10 ? 0 : 10 / std::max<int>(c.pieces, 1) - 1]) + "\r\n";
    EXPECT_EQ(m().console(), c.code == 0 ? test::closing_after(one_step) : std::string(c.console));
    EXPECT_TRUE(m().standard_output().empty());
    EXPECT_EQ(app_settings.step_wait, STEP_WAIT_SONG);
    EXPECT_EQ(app_settings.piece_count, c.pieces);
    EXPECT_EQ(music_engine.playing, 0);
    EXPECT_FALSE(m().speaker_on());
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    ::testing::Values(LoadCase{"five_songs", "C*D*E*F*G", true, 0, "", 5},
                      LoadCase{"sixteen_songs", many_songs(15) + "C", true, 0, "", 16},
                      LoadCase{"too_many", many_songs(16), true, 1, APP_MSG_BGM_TOO_MANY, 0},
                      LoadCase{"no_note_first", "T120 L8", true, 1, APP_MSG_BGM_FORMAT, 0},
                      LoadCase{"too_long", std::string(9000, 'C'), true, 1, APP_MSG_BGM_OVERFLOW,
                               0},
                      LoadCase{"missing", "", false, 1, APP_MSG_BGM_OPEN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

using DefaultSongTest = test::MachineTest;

TEST_F(DefaultSongTest, the_song_beside_the_program_offers_16_pieces) {
    // No argument: warbloom.bgm beside the executable.
    std::string program = std::string(WARBLOOM_ASSETS) + "/WARBLOOM.EXE";
    m().at_time(1, [this] { m().type_key('q'); });
    EXPECT_EQ(test::run_program({program}), 0);
    EXPECT_EQ(app_settings.kind, FILE_KIND_BGM);
    EXPECT_EQ(app_settings.piece_count, 16);
    EXPECT_EQ(music_engine.song_count, 16);
    EXPECT_EQ(m().console(), test::closing_after(std::string(APP_FACES[0]) + "\r\n"));
}

}  // namespace
