// The improvisation loop: the intensity and face of a step, and whole runs
// of the program on the model in fast mode, driven by mouse buttons, motion
// and keys at set machine times.
#include "app/loop.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "mouse/mouse.h"
#include "music/engine.h"
#include "tests/support.h"

namespace {

struct IntensityCase {
    int16_t dx, dy;  // travel since the previous step (previous minus now)
    int16_t speed;   // 0: automatic play
    int16_t pieces;
    uint16_t tick_b;
    int16_t v;
};

class IntensityTest : public ::testing::TestWithParam<IntensityCase> {};

TEST_P(IntensityTest, follows_the_squared_travel_or_the_counter) {
    const IntensityCase& c = GetParam();
    MouseSnapshot now{0, 300, 200};
    int16_t v =
        app_compute_intensity(static_cast<int16_t>(300 + c.dx), static_cast<int16_t>(200 + c.dy),
                              &now, c.speed, c.pieces, c.tick_b);
    EXPECT_EQ(v, c.v);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntensityTest,
    ::testing::Values(IntensityCase{0, 0, 2, 1, 0, 1}, IntensityCase{0, 0, 2, 5, 0, 1},
                      IntensityCase{0, 0, 2, 16, 0, 1}, IntensityCase{0, 0, 2, 40, 0, 1},
                      IntensityCase{120, 30, 2, 16, 0, 16},   // s = 15300
                      IntensityCase{54, 10, 2, 8, 0, 2},      // s = 3016: 4, scaled 4 * 8 / 16
                      IntensityCase{-54, -10, 4, 8, 0, 2},    // the sign does not matter
                      IntensityCase{300, 300, 2, 1, 0, 1},    // n = 1: always 1
                      IntensityCase{400, 300, 2, 16, 0, 16},  // several hundred pixels: the top
                      IntensityCase{122, 0, 2, 16, 0, 15},    // s = 14884
                      IntensityCase{100, 100, 2, 40, 0, 21},  // n above 16: not scaled
                      IntensityCase{400, 0, 0, 16, 0, 1},     // automatic: B = 0
                      IntensityCase{0, 0, 0, 5, 100, 5},      // 31400 / 100 = 314: 314 % 5 + 1
                      IntensityCase{0, 0, 0, 16, 300, 15}));  // 94200 wraps to 28664: 286 % 16 + 1

// The faces, byte for byte (the console shows the bytes from A1h as
// half-width kana).
const char* const kFaceLow = "\xA5 \xA5)";  // ･ ･)
const char* const kFaceTop = ";O;)";

TEST(FaceLine, repeats_the_face_of_the_intensity_band) {
    struct Case {
        int16_t pieces, v;
        const char* face;
    };
    for (Case c : {Case{16, 1, kFaceLow}, Case{16, 3, kFaceLow}, Case{16, 4, "\xA5.\xA5)"},
                   Case{16, 6, "^\xA1^)"}, Case{16, 7, "~\xA1~)"}, Case{16, 9, "\xDF\xA1\xDF)"},
                   Case{16, 11, "\xA5o\xA5)"}, Case{16, 12, "^o^)"}, Case{16, 14, "\xDFO\xDF)"},
                   Case{16, 15, "~O~)"}, Case{16, 16, kFaceTop}, Case{1, 1, kFaceTop}}) {
        host::Machine m(host::MachineKind::kPc98);
        host::CurrentMachine current(m);
        m.attach_recorder();
        front::reset_logic_state();
        app_settings.piece_count = c.pieces;
        app_print_face_line(c.v);
        std::string line;
        for (int i = 0; i < c.v; ++i) {
            line += c.face;
        }
        EXPECT_EQ(m.recorder()->console, line + "\r\n") << c.pieces << " " << c.v;
        EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
    }
    host::Machine m(host::MachineKind::kPc98);
    host::CurrentMachine current(m);
    m.attach_recorder();
    app_settings.piece_count = 16;
    app_print_face_line(16);
    EXPECT_EQ(m.recorder()->console.size(), 66u);  // 64 bytes and CR LF
    EXPECT_EQ(m.recorder()->console.substr(0, 4), ";O;)");
    EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
}

// Whole runs: the default song file, fast mode, input at set times.
class RunTest : public test::MachineTest {
protected:
    void SetUp() override {
        m().time().keep_machine_pace();
        m().time().set_idle_hook([this] {
            for (auto& [delay, fn] : from_start_) {
                m().at_time(m().now() + delay, std::move(fn));
            }
            from_start_.clear();
        });
        before_ = m().snapshot();
    }
    // Machine time of `frames` displayed frames.
    uint64_t frames(double n) const { return static_cast<uint64_t>(n * m_tone() / 56.4); }
    // `fn` `n` frames after the program first waits: its loading before
    // takes machine time.
    void at_frame(double n, std::function<void()> fn) {
        from_start_.emplace_back(frames(n), std::move(fn));
    }
    double m_tone() const { return 2457600.0; }
    int run(const std::string& speed = "") {
        std::vector<std::string> args = {std::string(WARBLOOM_ASSETS) + "/WARBLOOM.EXE"};
        if (!speed.empty()) {
            args.push_back(speed);
        }
        return test::run_program(args);
    }
    int face_lines() const {
        std::string c = m_console();
        int n = 0;
        for (size_t at = 0; (at = c.find("\r\n", at)) != std::string::npos; at += 2) {
            ++n;
        }
        return n - 3;  // the blank line, the title and the credits follow the faces
    }
    // The intensity of each step, in order: the width of its face line in
    // faces of 4 bytes, between the hidden cursor and the shown one.
    std::vector<int> face_widths() const {
        std::string c = m_console();
        std::vector<int> widths;
        size_t at = c.find("\x1b[>5h") + 5;
        for (size_t end; (end = c.find("\r\n", at)) != std::string::npos && c[at] != '\x1b';
             at = end + 2) {
            widths.push_back(static_cast<int>((end - at) / 4));
        }
        return widths;
    }
    std::string m_console() const { return const_cast<RunTest*>(this)->m().recorder()->console; }
    host::Machine::State before_;
    std::vector<std::pair<uint64_t, std::function<void()>>> from_start_;
};

TEST_F(RunTest, a_key_in_a_wait_completes_the_step_and_ends_with_the_closing_lines) {
    at_frame(25, [this] { m().type_key('x'); });
    EXPECT_EQ(run(), 0);
    // Steps of 10 frames: two complete, the third ends early on the key.
    std::string face = std::string(kFaceLow) + "\r\n";
    EXPECT_EQ(m().recorder()->console, test::closing_after(face + face + face));
    EXPECT_EQ(m().dos().keys_waiting(), 0u);  // flushed at the end
    EXPECT_TRUE(m().recorder()->standard_output.empty());
    host::Machine::State after = m().snapshot();
    EXPECT_TRUE(after == before_) << m().describe_difference(before_, after);
}

TEST_F(RunTest, the_left_button_shortens_the_wait_to_0_and_it_stays) {
    m().mouse_buttons(true, false);
    at_frame(80, [this] { m().type_key('x'); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(app_settings.step_wait, 0);
    // 10 + 9 + ... + 1 = 55 frames of waits, then steps without waiting.
    EXPECT_GT(face_lines(), 11);
}

// At a step wait of 0 a step takes the machine's time: warbloom.exe in
// DOSBox-X's PC-9801 at a 386DX 33 MHz speed makes 1,889 face lines a second
// with the mouse still (system/host/pace.cpp). After the waits are gone the
// steps follow at one pace, and a key ends the run in the step it comes in.
TEST_F(RunTest, a_held_left_button_steps_at_the_machines_pace_and_a_key_ends_it) {
    std::vector<uint64_t> line_ends;
    m().set_console_sink([this, &line_ends](uint8_t b) {
        if (b == '\n') {
            line_ends.push_back(m().now());
        }
    });
    m().mouse_buttons(true, false);
    const uint64_t second = m().tone_clock_hz();
    const uint64_t key = 3 * second;
    m().at_time(key, [this] { m().type_key('x'); });
    EXPECT_EQ(run(), 0);
    // The third second: every step at step wait 0 (the waits end in the first
    // one and a half), each as long as the one before.
    size_t in_second = 0;
    uint64_t step = 0;
    for (size_t i = 1; i < line_ends.size(); ++i) {
        if (line_ends[i] > 2 * second && line_ends[i] <= key) {
            ++in_second;
            step = step != 0 ? step : line_ends[i] - line_ends[i - 1];
            EXPECT_EQ(line_ends[i] - line_ends[i - 1], step) << i;
        }
    }
    EXPECT_NEAR(static_cast<double>(in_second), 1889.0, 1889.0 * 0.02);
    // The last face line is the step the key came in (the closing lines follow).
    const auto faces = static_cast<size_t>(face_lines());
    ASSERT_GE(faces, 2u);
    EXPECT_LT(line_ends[faces - 2], key);
    EXPECT_GE(line_ends[faces - 1], key);
    EXPECT_LE(line_ends[faces - 1], key + step);
    EXPECT_TRUE(m().errors().empty()) << test::joined_errors(m());
}

TEST_F(RunTest, the_right_button_lengthens_the_wait_up_to_100) {
    m().mouse_buttons(false, true);
    // 10 + 11 + ... + 100 frames: 5005 frames; some more, then a key.
    at_frame(5005 + 150, [this] { m().type_key('x'); });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(app_settings.step_wait, 100);
}

TEST_F(RunTest, both_buttons_end_the_loop_after_completing_that_step) {
    at_frame(15, [this] { m().mouse_buttons(true, true); });
    EXPECT_EQ(run(), 0);
    // The second step sees both buttons: it plays and prints, the wait is
    // left as it was, and the loop ends at the next end test.
    EXPECT_EQ(face_lines(), 2);
    EXPECT_EQ(app_settings.step_wait, 10);
    EXPECT_EQ(app_snapshot.buttons, 3);
}

TEST_F(RunTest, motion_picks_the_song_and_the_face) {
    // A big sweep during the first wait: the top song and the top face.
    at_frame(5, [this] { m().mouse_motion(120, 30); });
    at_frame(15, [this] { m().type_key('x'); });
    EXPECT_EQ(run(), 0);
    std::string top;
    for (int i = 0; i < 16; ++i) {
        top += kFaceTop;
    }
    EXPECT_EQ(m().recorder()->console, test::closing_after(top + "\r\n" + kFaceLow + "\r\n"));
    EXPECT_EQ(music_engine.selected_song, 1);
}

TEST_F(RunTest, automatic_play_follows_tick_counter_b) {
    // The song each step started, seen by the engine a little after the step.
    std::vector<int> selected;
    for (double at : {12.0, 22.0, 32.0}) {
        at_frame(at, [&selected] { selected.push_back(music_engine.selected_song); });
    }
    at_frame(35, [this] { m().type_key('x'); });
    EXPECT_EQ(run("0"), 0);
    selected.push_back(music_engine.selected_song);
    // Steps at B = 10, 20, 30, 35: (B * 314 / 100) % 16 + 1 = 16, 15, 15, 14.
    EXPECT_EQ(face_widths(), (std::vector<int>{16, 15, 15, 14}));
    EXPECT_EQ(selected, (std::vector<int>{16, 15, 15, 14}));
    EXPECT_EQ(mousein_state.ratio_x, 8);  // no ratio call in automatic play
}

}  // namespace
