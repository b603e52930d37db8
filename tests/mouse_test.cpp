// The mouse on the model: the bus-mouse reader's arithmetic frame by frame,
// the buttons, and the service's start and end.
#include "mouse/mouse.h"

#include <vector>

#include "system/sysops.h"
#include "tests/support.h"

namespace {

class MouseTest : public test::MachineTest {
protected:
    void SetUp() override {
        sys_detect_machine();
        before_ = m().snapshot();
        mousein_start();
    }
    // Lets one frame pass: the vertical sync and its reader.
    void frame() {
        uint64_t frames = m().board().frames();
        while (m().board().frames() == frames) {
            sys_idle();  // the interrupt is delivered as the frame comes
        }
    }
    host::Machine::State before_;
};

struct ReadCase {
    const char* name;
    int16_t ratio;
    int16_t start_x;
    std::vector<int> counts;  // horizontal counts, one per frame
    std::vector<int> x;       // x after each frame
    std::vector<int> rem;     // rem_x after each frame
};

class ReaderTest : public MouseTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReaderTest, turns_counts_into_pixels_with_the_remainder_carried) {
    const ReadCase& c = GetParam();
    mousein_set_ratio(c.ratio, c.ratio);
    mousein_set_position(c.start_x, 200);
    for (size_t i = 0; i < c.counts.size(); ++i) {
        m().mouse_motion(c.counts[i], 0);
        frame();
        EXPECT_EQ(mousein_state.x, c.x[i]) << c.name << " frame " << i;
        EXPECT_EQ(mousein_state.rem_x, c.rem[i]) << c.name << " frame " << i;
        EXPECT_EQ(mousein_state.y, 200);
    }
    mousein_end();
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, ReaderTest,
    ::testing::Values(
        ReadCase{"ratio8", 8, 320, {1, 3, -2}, {321, 324, 322}, {0, 0, 0}},
        ReadCase{"ratio16_plus", 16, 320, {1, 1, 1, 1}, {320, 321, 321, 322}, {8, 0, 8, 0}},
        ReadCase{"ratio16_minus", 16, 320, {-1, -1}, {320, 319}, {-8, 0}},
        ReadCase{"ratio16_back_and_forth", 16, 320, {1, -1}, {320, 320}, {8, 0}},
        ReadCase{"ratio12",
                 12,
                 320,
                 {1, 1, 1, 1, 1, 1},
                 {320, 321, 322, 322, 323, 324},
                 {8, 4, 0, 8, 4, 0}},
        ReadCase{"ratio4", 4, 320, {3}, {326}, {0}},
        ReadCase{"minus128_stops_at_0", 8, 100, {-128}, {0}, {0}},
        ReadCase{"saturates_at_127", 8, 320, {300}, {447}, {0}},
        ReadCase{"edge_clears_the_remainder", 16, 639, {1, 1, -1}, {639, 639, 639}, {8, 0, -8}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(MouseTest, the_vertical_axis_and_the_buttons) {
    m().mouse_motion(0, 5);
    m().mouse_buttons(true, false);
    frame();
    EXPECT_EQ(mousein_state.y, 205);
    EXPECT_EQ(mousein_state.buttons, 1);
    m().mouse_buttons(true, true);
    frame();
    EXPECT_EQ(mousein_state.buttons, 3);
    EXPECT_EQ(mousein_state.y, 205);  // no motion: no change
    m().mouse_buttons(false, true);
    frame();
    EXPECT_EQ(mousein_state.buttons, 2);
    m().mouse_buttons(false, false);
    frame();
    EXPECT_EQ(mousein_state.buttons, 0);
    mousein_end();
}

TEST_F(MouseTest, a_reading_latches_takes_four_nibbles_and_releases_the_latch_port_for_port) {
    m().mouse_motion(0x35, -2);
    m().mouse_buttons(true, false);
    test::record_ports(m());
    uint16_t saved = sys_irq_save();
    BusMouseReading r;
    sys_bus_mouse_read(&r);
    sys_irq_restore(saved);
    EXPECT_EQ(r.h, 0x35);
    EXPECT_EQ(r.v, -2);
    EXPECT_EQ(r.buttons, 1);
    // Port C: the latch, the axis and the half, the interrupt kept off.
    using P = host::Recorder::PortAccess;
    std::vector<P> trace = m().recorder()->ports;
    for (P& p : trace) {
        if (!p.write) {
            p.value = 0;  // what port A gave is in the reading
        }
    }
    const std::vector<P> expected = {
        {true, PC98_MOUSE_PORT_C, 0x90}, {false, PC98_MOUSE_PORT_A, 0},
        {true, PC98_MOUSE_PORT_C, 0xB0}, {false, PC98_MOUSE_PORT_A, 0},
        {true, PC98_MOUSE_PORT_C, 0xD0}, {false, PC98_MOUSE_PORT_A, 0},
        {true, PC98_MOUSE_PORT_C, 0xF0}, {false, PC98_MOUSE_PORT_A, 0},
        {true, PC98_MOUSE_PORT_C, 0x10},
    };
    EXPECT_EQ(trace, expected);
    mousein_end();
    EXPECT_TRUE(m().errors().empty()) << test::joined_errors(m());
}

TEST_F(MouseTest, starts_at_the_centre_and_motion_before_the_start_is_dropped) {
    mousein_end();
    m().mouse_motion(50, 50);
    front::reset_logic_state();
    sys_detect_machine();
    mousein_start();
    EXPECT_EQ(mousein_state.x, 320);
    EXPECT_EQ(mousein_state.y, 200);
    frame();
    EXPECT_EQ(mousein_state.x, 320);
    EXPECT_EQ(mousein_state.y, 200);
    mousein_end();
}

TEST_F(MouseTest, set_position_clips_and_clears_only_when_it_clips) {
    mousein_state.rem_x = 3;
    mousein_state.rem_y = -2;
    mousein_set_position(100, 100);
    EXPECT_EQ(mousein_state.rem_x, 3);
    EXPECT_EQ(mousein_state.rem_y, -2);
    mousein_set_position(-5, 500);
    EXPECT_EQ(mousein_state.x, 0);
    EXPECT_EQ(mousein_state.y, 399);
    EXPECT_EQ(mousein_state.rem_x, 0);
    EXPECT_EQ(mousein_state.rem_y, 0);
    EXPECT_TRUE(m().cpu().interrupts_enabled());
    mousein_end();
}

TEST_F(MouseTest, after_the_end_motion_changes_nothing_and_the_machine_is_as_before) {
    frame();
    mousein_end();
    m().mouse_motion(10, 10);
    for (int i = 0; i < 2000; ++i) {
        sys_idle();
    }
    EXPECT_EQ(mousein_state.x, 320);
    host::Machine::State after = m().snapshot();
    EXPECT_TRUE(after == before_) << m().describe_difference(before_, after);
}

// The vertical-sync tick service alone.
class VsyncTest : public test::MachineTest {
protected:
    void SetUp() override { sys_detect_machine(); }
    void run_frames(int n) {
        uint64_t end = m().board().frames() + static_cast<uint64_t>(n);
        while (m().board().frames() < end) {
            sys_idle();
        }
    }
};

TEST_F(VsyncTest, counts_about_56_frames_a_second) {
    sys_vsync_start();
    uint64_t end = m().now() + m().tone_clock_hz();
    while (m().now() < end) {
        sys_idle();
    }
    EXPECT_NEAR(sys_vsync.tick_counter_a, 56, 1);
    EXPECT_EQ(sys_vsync.tick_counter_a, sys_vsync.tick_counter_b);
    sys_vsync_end();
}

TEST_F(VsyncTest, starting_twice_clears_the_counters_and_hooks_once) {
    host::Machine::State before = m().snapshot();
    sys_vsync_start();
    SysFar saved = sys_vsync.saved_vsync_vector;
    run_frames(3);
    EXPECT_GE(sys_vsync.tick_counter_a, 3);
    sys_vsync_start();
    EXPECT_EQ(sys_vsync.tick_counter_a, 0);
    EXPECT_EQ(sys_vsync.tick_counter_b, 0);
    EXPECT_EQ(sys_vsync.saved_vsync_vector.off, saved.off);  // not our own routine
    sys_vsync_end();
    sys_vsync_end();  // a second end does nothing
    host::Machine::State after = m().snapshot();
    EXPECT_TRUE(after == before) << m().describe_difference(before, after);
}

TEST_F(VsyncTest, line_2_ends_as_it_was_found_and_other_lines_keep_their_changes) {
    for (bool masked : {true, false}) {
        remake(host::MachineKind::kPc98);
        sys_detect_machine();
        uint8_t mask = m().board().master_pic().imr();
        mask = masked ? static_cast<uint8_t>(mask | 0x04) : static_cast<uint8_t>(mask & ~0x04);
        m().board().master_pic().write_mask(mask);
        sys_vsync_start();
        EXPECT_EQ(m().board().master_pic().imr() & 0x04, 0);
        m().board().master_pic().write_mask(
            static_cast<uint8_t>(m().board().master_pic().imr() ^ 0x40));
        sys_vsync_end();
        EXPECT_EQ(m().board().master_pic().imr(), static_cast<uint8_t>(mask ^ 0x40)) << masked;
    }
}

TEST_F(VsyncTest, counters_wrap_at_65535) {
    sys_vsync_start();
    sys_vsync.tick_counter_a = 65535;
    sys_vsync.tick_counter_b = 65535;
    run_frames(1);
    EXPECT_EQ(sys_vsync.tick_counter_a, 0);
    EXPECT_EQ(sys_vsync.tick_counter_b, 0);
    sys_vsync_end();
}

TEST_F(VsyncTest, a_crt_bios_call_while_running_answers_as_without_and_stays_armed) {
    auto call = [] {
        SysRegs r;
        sys_regs_clear(&r);
        r.ax = 0x0B55;
        r.bx = 0x1234;
        r.flags = FLAG_CARRY;
        plat_int(0x18, &r);
        return r;
    };
    SysRegs plain = call();
    EXPECT_FALSE(m().board().vsync_armed());  // the BIOS's own handling leaves it unarmed
    sys_vsync_start();
    run_frames(1);
    SysRegs wrapped = call();
    EXPECT_EQ(wrapped.ax, plain.ax);
    EXPECT_EQ(wrapped.bx, plain.bx);
    EXPECT_EQ(wrapped.flags, plain.flags);
    EXPECT_TRUE(m().board().vsync_armed());
    uint16_t ticks = sys_vsync.tick_counter_a;
    run_frames(2);
    EXPECT_GT(sys_vsync.tick_counter_a, ticks);
    sys_vsync_end();
}

TEST(MouseOnDosV, the_service_runs_counter_0_at_the_frame_rate_and_reads_the_mouse_driver) {
    host::Machine m(host::MachineKind::kDosV);
    host::CurrentMachine current(m);
    front::reset_logic_state();
    sys_detect_machine();
    host::Machine::State before = m.snapshot();
    test::record_ports(m);
    mousein_start();
    auto same = [](SysFar a, SysFar b) { return a.seg == b.seg && a.off == b.off; };
    EXPECT_TRUE(same(m.cpu().vector(VEC_AT_TIMER), sys_routine(SYS_ROUTINE_FRAME_TIMER)));
    EXPECT_TRUE(same(m.board().mouse_driver().handler(), sys_routine(SYS_ROUTINE_MOUSE_EVENT)));
    EXPECT_EQ(m.board().mouse_driver().call_mask(), 0x1F);  // motion, both buttons down and up
    mousein_end();
    // Only counter 0: 21156 (52A4h) for 56.4 Hz, then the BIOS's 65536. No
    // PC-9801 port, and the mouse only through interrupt 33h.
    using P = host::Recorder::PortAccess;
    const std::vector<P> expected = {
        {true, AT_PIT_CONTROL, 0x36}, {true, AT_PIT_COUNTER0, 0xA4}, {true, AT_PIT_COUNTER0, 0x52},
        {true, AT_PIT_CONTROL, 0x36}, {true, AT_PIT_COUNTER0, 0x00}, {true, AT_PIT_COUNTER0, 0x00},
    };
    EXPECT_EQ(m.recorder()->ports, expected);
    EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
    EXPECT_TRUE(m.snapshot() == before) << m.describe_difference(before, m.snapshot());
}

}  // namespace
