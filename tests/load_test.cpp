// The program loading a BGM or an EFS file: each load result's message and
// exit code, the piece count, and the machine as it was after every way
// out; the EFS piece count found by starting and stopping every effect; a
// whole EFS run played from an input trace; the files beside the program.
#include <string>
#include <vector>

#include "app/app.h"
#include "front/input/trace.h"
#include "music/effect.h"
#include "music/engine.h"
#include "tests/support.h"

namespace {

// A tick inside the first step's wait on the PC-9801 (10 ms in).
constexpr uint64_t kInFirstWait = 24576;

// The console of a run whose one step printed the face line `face` (one
// face: piece 1, no motion).
std::string one_step(const char* face) {
    return test::closing_after(std::string(face) + "\r\n");
}

std::string many_songs(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += "CDE*";
    }
    return out;
}

// Effect n of 16: the three values 200n, 200n + 50 and 200n + 100.
std::string sixteen_effects() {
    std::string out = "; sixteen effects, 3 values each\n";
    for (int n = 1; n <= 16; ++n) {
        out += std::to_string(200 * n) + " " + std::to_string(200 * n + 50) + " " +
               std::to_string(200 * n + 100) + " 0\n";
    }
    return out;
}

struct LoadCase {
    const char* name;
    const char* file;      // the argument, and the name the file is stored under
    std::string contents;  // of the file, when it exists
    bool exists;
    uint16_t arena_paras;  // DOS memory past the program; 0: the machine's own
    int code;
    std::string console;
    FileKind kind;
    int16_t pieces;
};

class LoadTest : public test::MachineTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, reports_the_result_and_counts_the_pieces) {
    const LoadCase& c = GetParam();
    if (c.arena_paras != 0) {
        host::MachineConfig config;
        config.memory_top = static_cast<uint16_t>(m().dos().psp_segment() + config.program_paras +
                                                  1 + c.arena_paras);
        remake(host::MachineKind::kPc98, config);
    }
    if (c.exists) {
        m().dos().files().add_file(c.file, c.contents);
    }
    host::Machine::State before = m().snapshot();
    // A key in the first step's wait: 10 ms in, past the hidden cursor's
    // sequence, which takes the console 5 characters' time.
    m().at_time(kInFirstWait, [this] { m().type_key('q'); });
    EXPECT_EQ(test::run_program({"warbloom.exe", c.file}), c.code);
    EXPECT_EQ(m().recorder()->console, c.console);
    EXPECT_TRUE(m().recorder()->standard_output.empty());
    EXPECT_EQ(app_settings.kind, c.kind);
    EXPECT_EQ(app_settings.step_wait, 10);
    EXPECT_EQ(app_settings.piece_count, c.pieces);
    EXPECT_EQ(music_engine.playing, 0);
    EXPECT_EQ(music_engine.effect_playing, 0);
    EXPECT_FALSE(m().board().speaker_on());
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

// The faces of piece 1: of 3 pieces, of 5, and of 10 or more.
const char* const kFaceOf3 = "^\xA1^)";      // ^｡^)
const char* const kFaceOf5 = "\xA5.\xA5)";   // ･.･)
const char* const kFaceOf10 = "\xA5 \xA5)";  // ･ ･)

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    ::testing::Values(
        LoadCase{"bgm_five_songs", "SONG.BGM", "C*D*E*F*G", true, 0, 0, one_step(kFaceOf5),
                 FILE_KIND_BGM, 5},
        LoadCase{"bgm_sixteen_songs", "SONG.BGM", many_songs(15) + "C", true, 0, 0,
                 one_step(kFaceOf10), FILE_KIND_BGM, 16},
        // bgm-fileの曲数が多すぎます
        LoadCase{"bgm_too_many", "SONG.BGM", many_songs(16), true, 0, 1,
                 "bgm-file\x82\xCC\x8B\xC8\x90\x94\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7"
                 "\r\n",
                 FILE_KIND_BGM, 0},
        // bgm-fileのFORMATが異なります
        LoadCase{"bgm_no_note_first", "SONG.BGM", "T120 L8", true, 0, 1,
                 "bgm-file\x82\xCC"
                 "FORMAT\x82\xAA\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7\r\n",
                 FILE_KIND_BGM, 0},
        // データバッファオーバフロー
        LoadCase{"bgm_too_long", "SONG.BGM", std::string(9000, 'C'), true, 0, 1,
                 "\x83"
                 "f\x81[\x83^\x83o\x83"
                 "b\x83t\x83@\x83I\x81[\x83o\x83t\x83\x8D\x81[\r\n",
                 FILE_KIND_BGM, 0},
        // bgm-fileがオープンできません
        LoadCase{"bgm_missing", "SONG.BGM", "", false, 0, 1,
                 "bgm-file\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
                 "\r\n",
                 FILE_KIND_BGM, 0},
        LoadCase{"efs_sixteen", "FX.EFS", sixteen_effects(), true, 0, 0, one_step(kFaceOf10),
                 FILE_KIND_EFS, 16},
        LoadCase{"efs_three", "FX.EFS", "100 0\n0\n300 0\n", true, 0, 0, one_step(kFaceOf3),
                 FILE_KIND_EFS, 3},
        // efs-fileのFORMATが異なります
        LoadCase{"efs_open_effect", "FX.EFS", "100 200", true, 0, 1,
                 "efs-file\x82\xCC"
                 "FORMAT\x82\xAA\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7\r\n",
                 FILE_KIND_EFS, 0},
        LoadCase{"efs_comments_only", "FX.EFS", "; 100 0\n", true, 0, 1,
                 "efs-file\x82\xCC"
                 "FORMAT\x82\xAA\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7\r\n",
                 FILE_KIND_EFS, 0},
        // efs-fileがオープンできません
        LoadCase{"efs_missing", "FX.EFS", "", false, 0, 1,
                 "efs-file\x82\xAA\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
                 "\r\n",
                 FILE_KIND_EFS, 0},
        // データがありません: memory for the engine's buffers (three of 514
        // paragraphs, sixteen of 34) and 10 paragraphs; the file needs 30.
        LoadCase{"efs_no_room_to_read", "FX.EFS", "100 0\n" + std::string(470, ' '), true,
                 3 * 514 + 16 * 34 + 10, 1,
                 "\x83"
                 "f\x81[\x83^\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n",
                 FILE_KIND_EFS, 0}),
    [](const auto& c) { return std::string(c.param.name); });

using DefaultSongTest = test::MachineTest;

TEST_F(DefaultSongTest, the_song_beside_the_program_offers_16_pieces) {
    // No argument: warbloom.bgm beside the executable.
    std::string program = std::string(WARBLOOM_ASSETS) + "/WARBLOOM.EXE";
    m().at_time(kInFirstWait, [this] { m().type_key('q'); });
    EXPECT_EQ(test::run_program({program}), 0);
    EXPECT_EQ(app_settings.kind, FILE_KIND_BGM);
    EXPECT_EQ(app_settings.piece_count, 16);
    EXPECT_EQ(music_engine.song_count, 16);
    EXPECT_EQ(m().recorder()->console, one_step(kFaceOf10));
}

using EfsCountTest = test::MachineTest;

TEST_F(EfsCountTest, every_effect_is_started_and_stopped_once_before_the_loop) {
    m().dos().files().add_file("FX.EFS", sixteen_effects());
    m().recorder()->beeper_events.clear();  // the settings from here on
    test::Argv argv({"warbloom.exe", "fx.efs"});
    EXPECT_EQ(test::run_to_exit([&] {
                  app_read_arguments(argv.argc(), argv.argv());
                  app_load_data();
              }),
              -1);
    EXPECT_EQ(app_settings.piece_count, 16);
    EXPECT_EQ(music_engine.songs_enabled, 0);
    EXPECT_EQ(music_engine.effects_enabled, 1);
    // The loader leaves each slot at its end; a start rewinds it. The last
    // start was effect 16's, and every stop came before a value sounded.
    for (int i = 0; i < 16; ++i) {
        const Effect& fx = music_engine.effects[i];
        EXPECT_EQ(fx.read_pos.off, fx.buffer.off) << "effect " << i + 1;
    }
    EXPECT_EQ(music_engine.current_effect, 16);
    EXPECT_EQ(music_engine.effect_playing, 0);
    for (const auto& e : m().recorder()->beeper_events) {
        EXPECT_FALSE(e.gate) << e.time;
    }
    music_finish();
}

// A whole run in fast mode from an input trace: a sweep in the first wait,
// stillness in the second, a key in the third.
TEST_F(EfsCountTest, a_run_from_a_trace_plays_the_effect_of_each_step) {
    m().dos().files().add_file("FX.EFS", sixteen_effects());
    m().recorder()->beeper_events.clear();  // the settings from here on
    const std::string trace =
        "# a sweep, then the mouse still, then a key\n"
        "0.050 move 120 30\n"
        "0.450 key q\n";
    std::vector<front::TraceEvent> events;
    front::TraceError error;
    ASSERT_TRUE(front::parse_trace(trace, events, error)) << error.message;
    front::play_trace(events, m());
    host::Machine::State before = m().snapshot();
    EXPECT_EQ(test::run_program({"warbloom.exe", "fx.efs"}), 0);

    // Steps at 10 and 20 frames (0.177 s and 0.355 s), the third on the key:
    // sixteen faces ;O;) and then ･ ･) twice.
    std::string top;
    for (int i = 0; i < 16; ++i) {
        top += ";O;)";
    }
    EXPECT_EQ(m().recorder()->console,
              test::closing_after(top + "\r\n\xA5 \xA5)\r\n\xA5 \xA5)\r\n"));
    // Effect 16 after the first step, effect 1 after the second, each to its
    // end; the third step's effect is stopped by the way out before it sounds.
    // The divisors of 3200, 3250, 3300 Hz and of 200, 250, 300 Hz.
    const std::vector<uint16_t> want = {768, 756, 744, 12288, 9830, 8192};
    std::vector<uint16_t> got;
    for (const auto& e : m().recorder()->beeper_events) {
        if (e.gate) {
            got.push_back(e.divisor);
        }
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(m().board().speaker_on());
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

// The sample file beside the program: 16 effects, from calm to wild, all in
// the beeper's pleasant range. Effect 1, which a still mouse starts at every
// step, is silent; the others last from a few values to most of a buffer
// (at about 200 values a second, up to some 1.3 s), each ended by its own 0.
TEST_F(EfsCountTest, the_sample_effects_file_offers_a_silent_effect_and_15_sounding_ones) {
    std::string program = std::string(WARBLOOM_ASSETS) + "/WARBLOOM.EXE";
    m().at_time(kInFirstWait, [this] { m().type_key('q'); });
    EXPECT_EQ(test::run_program({program, std::string(WARBLOOM_ASSETS) + "/warbloom.efs"}), 0);
    EXPECT_EQ(app_settings.kind, FILE_KIND_EFS);
    EXPECT_EQ(app_settings.piece_count, 16);
    ASSERT_EQ(music_engine.effect_count, 16);
    for (int i = 0; i < 16; ++i) {
        SysFar buf = music_engine.effects[i].buffer;
        int values = 0;
        for (uint16_t v; (v = sys_peekw(buf.seg, static_cast<uint16_t>(2 * values))) != 0;) {
            EXPECT_GE(v, 150) << "effect " << i + 1;
            EXPECT_LE(v, 4000) << "effect " << i + 1;
            ++values;
        }
        if (i == 0) {
            EXPECT_EQ(values, 0);
        } else {
            EXPECT_GE(values, 4) << "effect " << i + 1;
            EXPECT_LT(values, EFFECT_MAX_VALUES) << "effect " << i + 1;
        }
    }
}

}  // namespace
