// The program with an EFS file: each load result's message and exit code,
// the piece count found by starting and stopping every effect, whole runs
// played from an input trace, and the sample effects file.
#include <string>
#include <vector>

#include "app/app.h"
#include "app/texts.h"
#include "front/trace.h"
#include "music/effect.h"
#include "music/engine.h"
#include "tests/support.h"

namespace {

// Effect n of 16: the three values 200n, 200n + 50 and 200n + 100.
std::string sixteen_effects() {
    std::string out = "; sixteen effects, 3 values each\n";
    for (int n = 1; n <= 16; ++n) {
        out += std::to_string(200 * n) + " " + std::to_string(200 * n + 50) + " " +
               std::to_string(200 * n + 100) + " 0\n";
    }
    return out;
}

// The divisors on the PC-9801 of effect n of sixteen_effects().
std::vector<uint16_t> divisors_of(int n) {
    std::vector<uint16_t> out;
    for (int k = 0; k < 3; ++k) {
        out.push_back(static_cast<uint16_t>(2457600 / (200 * n + 50 * k)));
    }
    return out;
}

std::string face_line(int v, int face) {
    std::string out;
    for (int i = 0; i < v; ++i) {
        out += APP_FACES[face];
    }
    return out + "\r\n";
}

struct EfsCase {
    const char* name;
    std::string file;
    bool exists;
    int code;
    const char* console;  // when the load fails
    int16_t pieces;
};

class EfsLoadTest : public test::MachineTest, public ::testing::WithParamInterface<EfsCase> {};

TEST_P(EfsLoadTest, reports_the_result_and_counts_the_pieces) {
    const EfsCase& c = GetParam();
    if (c.exists) {
        m().files().add_file("FX.EFS", c.file);
    }
    host::Machine::State before = m().snapshot();
    m().at_time(1, [this] { m().type_key('q'); });  // a key in the first step's wait
    EXPECT_EQ(test::run_program({"warbloom.exe", "FX.EFS"}), c.code);
    // A file that loads plays one step, effect 1 (no motion), then ends.
    int face = c.pieces >= 10 ? 0 : 10 / std::max<int>(c.pieces, 1) - 1;
    EXPECT_EQ(m().console(),
              c.code == 0 ? test::closing_after(face_line(1, face)) : std::string(c.console));
    EXPECT_EQ(app_settings.kind, FILE_KIND_EFS);
    EXPECT_EQ(app_settings.step_wait, STEP_WAIT_SONG);
    EXPECT_EQ(app_settings.piece_count, c.pieces);
    EXPECT_EQ(music_engine.effect_playing, 0);
    EXPECT_FALSE(m().speaker_on());
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

INSTANTIATE_TEST_SUITE_P(
    Files, EfsLoadTest,
    ::testing::Values(EfsCase{"sixteen", sixteen_effects(), true, 0, "", 16},
                      EfsCase{"three", "100 0\n0\n300 0\n", true, 0, "", 3},
                      EfsCase{"open_effect", "100 200", true, 1, APP_MSG_EFS_FORMAT, 0},
                      EfsCase{"comments_only", "; 100 0\n", true, 1, APP_MSG_EFS_FORMAT, 0},
                      EfsCase{"missing", "", false, 1, APP_MSG_EFS_OPEN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

using EfsCountTest = test::MachineTest;

TEST_F(EfsCountTest, every_effect_is_started_and_stopped_once_before_the_loop) {
    m().files().add_file("FX.EFS", sixteen_effects());
    m().log_beeper(true);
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
    for (const auto& e : m().beeper_events()) {
        EXPECT_FALSE(e.gate) << e.time;
    }
    music_finish();
}

TEST_F(EfsCountTest, without_room_to_read_the_file_there_is_no_data) {
    // Memory for the engine's buffers and 10 paragraphs: the file needs 30.
    host::MachineConfig config;
    config.memory_top = static_cast<uint16_t>(m().psp_segment() + config.program_paras + 1 +
                                              3 * 514 + 16 * 34 + 10);
    remake(host::MachineKind::kPc98, config);
    m().files().add_file("FX.EFS", "100 0\n" + std::string(470, ' '));
    EXPECT_EQ(test::run_program({"warbloom.exe", "fx.efs"}), 1);
    EXPECT_EQ(m().console(), APP_MSG_NO_DATA);
}

// A whole run in fast mode from an input trace: a sweep in the first wait,
// stillness in the second, a key in the third.
TEST_F(EfsCountTest, a_run_from_a_trace_plays_the_effect_of_each_step) {
    m().files().add_file("FX.EFS", sixteen_effects());
    m().log_beeper(true);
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

    // Steps at 10 and 20 frames (0.177 s and 0.355 s), the third on the key.
    EXPECT_EQ(m().console(),
              test::closing_after(face_line(16, 9) + face_line(1, 0) + face_line(1, 0)));
    // Effect 16 after the first step, effect 1 after the second, each to its
    // end; the third step's effect is stopped by the way out before it sounds.
    std::vector<uint16_t> want = divisors_of(16);
    for (uint16_t d : divisors_of(1)) {
        want.push_back(d);
    }
    std::vector<uint16_t> got;
    for (const auto& e : m().beeper_events()) {
        if (e.gate) {
            got.push_back(e.divisor);
        }
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(m().speaker_on());
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

// The sample file beside the program: 16 effects, from calm to wild, none
// longer than half a second, all in the beeper's pleasant range.
TEST_F(EfsCountTest, the_sample_effects_file_offers_16_short_effects) {
    std::string program = std::string(WARBLOOM_ASSETS) + "/WARBLOOM.EXE";
    m().at_time(1, [this] { m().type_key('q'); });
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
        EXPECT_GE(values, 4) << "effect " << i + 1;
        EXPECT_LE(values, 100) << "effect " << i + 1;  // about 200 values a second
    }
}

}  // namespace
