// A trace replayed in fast mode: the mouse service sees, frame by frame,
// exactly the motion and buttons the trace gives, and a second replay is
// the same to the frame.
#include <string>
#include <vector>

#include "front/input/trace.h"
#include "mouse/mouse.h"
#include "system/sysops.h"
#include "tests/support.h"

namespace {

struct Frame {
    int16_t x, y;
    uint16_t buttons;
};

// Runs the mouse service for `frames` frames with `trace` playing; the
// state after each frame.
std::vector<Frame> replay(host::Machine& m, const std::string& trace, int frames) {
    std::vector<front::TraceEvent> events;
    front::TraceError error;
    EXPECT_TRUE(front::parse_trace(trace, events, error)) << error.message;
    front::play_trace(events, m);
    sys_detect_machine();
    mousein_start();
    std::vector<Frame> out;
    for (int i = 0; i < frames; ++i) {
        uint64_t f = m.board().frames();
        while (m.board().frames() == f) {
            sys_idle();
        }
        out.push_back(Frame{mousein_state.x, mousein_state.y, mousein_state.buttons});
    }
    mousein_end();
    return out;
}

TEST(TraceReplay, the_mouse_moves_as_the_trace_says_frame_by_frame) {
    // Frames fall at k / 56.4 s; the events sit between them.
    const std::string trace =
        "0.010 move 5 -3\n"  // before frame 1
        "0.030 move 10 0\n"  // before frame 2
        "0.030 buttons L\n"
        "0.047 move -20 7\n"   // before frame 3
        "0.066 buttons LR\n"   // before frame 4
        "0.080 buttons -\n"    // before frame 5
        "0.081 move 300 0\n";  // saturates at 127 counts
    host::Machine m(host::MachineKind::kPc98);
    host::CurrentMachine current(m);
    front::reset_logic_state();
    std::vector<Frame> got = replay(m, trace, 6);
    const Frame want[] = {{325, 197, 0}, {335, 197, 1}, {315, 204, 1},
                          {315, 204, 3}, {442, 204, 0}, {442, 204, 0}};
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << "frame " << i + 1;
        EXPECT_EQ(got[i].y, want[i].y) << "frame " << i + 1;
        EXPECT_EQ(got[i].buttons, want[i].buttons) << "frame " << i + 1;
    }
    EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
}

TEST(TraceReplay, a_replay_is_the_same_every_time) {
    std::string trace;
    for (int i = 0; i < 200; ++i) {
        trace += std::to_string(i * 0.0123) + " move " + std::to_string(i % 7 - 3) + " " +
                 std::to_string(i % 5 - 2) + "\n";
    }
    std::vector<Frame> runs[2];
    for (auto& run : runs) {
        host::Machine m(host::MachineKind::kPc98);
        host::CurrentMachine current(m);
        front::reset_logic_state();
        run = replay(m, trace, 150);
    }
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].x, runs[1][i].x) << i;
        EXPECT_EQ(runs[0][i].y, runs[1][i].y) << i;
    }
}

}  // namespace
