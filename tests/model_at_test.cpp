// The model's PC/AT as the program meets it: the BIOS's 18.2 Hz timer and
// the time of day it keeps, port 61h's moving bits, the real-time clock's
// periodic flag, the mouse driver on interrupt 33h and its event handler,
// interrupt 15h's answer to AX=4900h, and the state check of what a run
// must leave as found.
#include <string>
#include <vector>

#include "system/ports.h"
#include "tests/support.h"

namespace {

using host::MachineKind;

constexpr uint64_t kHz = 1193180;  // the PC/AT's tone clock

class AtTest : public test::MachineTest {
protected:
    AtTest() : MachineTest(MachineKind::kDosV) {}

    SysRegs call(uint8_t vector, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
        SysRegs r{};
        r.ax = ax;
        r.cx = cx;
        r.dx = dx;
        r.es = es;
        m().cpu().interrupt(vector, r);
        return r;
    }
    SysRegs mouse(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
        return call(VEC_AT_MOUSE_DRIVER, ax, cx, dx, es);
    }
    uint8_t rtc(uint8_t reg) {
        m().board().port_out(AT_RTC_INDEX, reg);
        return m().board().port_in(AT_RTC_DATA);
    }
    void set_rtc(uint8_t reg, uint8_t value) {
        m().board().port_out(AT_RTC_INDEX, reg);
        m().board().port_out(AT_RTC_DATA, value);
    }
    // Time moves on by `ticks` of the tone clock.
    void wait(uint64_t ticks) { m().time().advance_to(m().now() + ticks); }
};

// The BIOS's timer

TEST_F(AtTest, the_bios_ticks_at_18_2065_hz_from_power_on_and_calls_the_user_tick_each_time) {
    int user_ticks = 0;
    SysFar hook{0x0000, 0x9000};
    m().cpu().bind_routine(hook, [&](SysRegs&) { ++user_ticks; });
    m().cpu().set_vector(VEC_USER_TICK, hook);

    // Counter 0 as the BIOS leaves it: mode 3, count 65,536.
    EXPECT_EQ(m().board().pit().counter(0).mode, 3);
    EXPECT_EQ(m().board().pit().counter(0).count, 0);
    struct Case {
        uint64_t at;
        uint32_t ticks;
    };
    const Case kCases[] = {
        {65535, 0},        // the first edge of OUT is one period in
        {65536, 1},        //
        {kHz, 18},         // a second
        {60 * kHz, 1092},  // a minute: 60 * 1,193,180 / 65,536 = 1092.4
    };
    for (const Case& c : kCases) {
        m().time().advance_to(c.at);
        EXPECT_EQ(m().bios().bios_ticks(), c.ticks) << "at " << c.at;
        EXPECT_EQ(user_ticks, static_cast<int>(c.ticks)) << "at " << c.at;
    }
    EXPECT_EQ(m().cpu().delivered(VEC_AT_TIMER), 1092u);
    EXPECT_EQ(m().board().master_pic().isr(), 0);  // each tick's interrupt ended
    EXPECT_FALSE(m().bios().bios_midnight());
}

TEST_F(AtTest, the_bios_tick_count_wraps_at_a_day_and_sets_the_midnight_flag) {
    m().bios().set_bios_ticks(host::Bios::kBiosTicksPerDay - 2);
    m().time().advance_to(65536);
    EXPECT_EQ(m().bios().bios_ticks(), host::Bios::kBiosTicksPerDay - 1);
    EXPECT_FALSE(m().bios().bios_midnight());
    m().time().advance_to(2 * 65536);
    EXPECT_EQ(m().bios().bios_ticks(), 0u);
    EXPECT_TRUE(m().bios().bios_midnight());
    EXPECT_EQ(m().memory().peekb(0x40, 0x70), 1);
    m().time().advance_to(3 * 65536);
    EXPECT_EQ(m().bios().bios_ticks(), 1u);
}

TEST_F(AtTest, ticks_while_interrupts_are_off_make_one_request_served_once) {
    m().cpu().set_interrupt_flag(false);
    m().time().advance_to(3 * 65536 + 10);
    EXPECT_EQ(m().bios().bios_ticks(), 0u);
    m().cpu().set_interrupt_flag(true);
    m().cpu().deliver();
    EXPECT_EQ(m().bios().bios_ticks(), 1u);  // the edges were one request, cleared when taken
    EXPECT_EQ(m().board().master_pic().irr() & 1, 0);
    m().time().advance_to(4 * 65536);
    EXPECT_EQ(m().bios().bios_ticks(), 2u);
}

// Port 61h

TEST_F(AtTest, port_61_bit_4_toggles_with_the_refresh_and_bit_5_follows_counter_2) {
    // The BIOS's refresh: counter 1 every 18 ticks (15.085 us); bit 4 high
    // from power-on until the first.
    struct Refresh {
        uint64_t at;
        bool high;
    };
    for (Refresh c :
         {Refresh{0, true}, {17, true}, {18, false}, {35, false}, {36, true}, {18 * 1001, false}}) {
        m().time().advance_to(c.at);
        EXPECT_EQ((m().board().port_in(AT_SPEAKER_PORT) & AT_PORT61_REFRESH) != 0, c.high) << c.at;
    }
    // Counter 2, gate low: OUT high. Then a square wave of 100 ticks from the
    // gate's rise: high for 50, low for 50.
    EXPECT_NE(m().board().port_in(AT_SPEAKER_PORT) & AT_PORT61_OUT2, 0);
    m().board().port_out(AT_PIT_CONTROL, AT_PIT_SPEAKER_MODE);
    m().board().port_out(AT_PIT_COUNTER2, 100);
    m().board().port_out(AT_PIT_COUNTER2, 0);
    uint64_t start = 20000;
    m().time().advance_to(start);
    m().board().port_out(AT_SPEAKER_PORT, AT_SPEAKER_GATE);
    struct Out2 {
        uint64_t after;
        bool high;
    };
    for (Out2 c :
         {Out2{0, true}, {49, true}, {50, false}, {99, false}, {100, true}, {250, false}}) {
        m().time().advance_to(start + c.after);
        EXPECT_EQ((m().board().port_in(AT_SPEAKER_PORT) & AT_PORT61_OUT2) != 0, c.high) << c.after;
    }
    m().board().port_out(AT_SPEAKER_PORT, 0);  // gate low again: OUT high
    EXPECT_NE(m().board().port_in(AT_SPEAKER_PORT) & AT_PORT61_OUT2, 0);
}

// The real-time clock's periodic flag

TEST_F(AtTest, the_clock_sets_its_periodic_flag_at_its_rate_with_or_without_its_interrupt) {
    struct Case {
        const char* name;
        uint8_t rate;  // register A's rate select
        bool interrupt;
    };
    const Case kCases[] = {
        {"1024 Hz, interrupt off", 0x06, false},
        {"8192 Hz, interrupt off", RTC_RATE_8192, false},
        {"8192 Hz, interrupt on", RTC_RATE_8192, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        set_rtc(RTC_REG_A, static_cast<uint8_t>(0x20 | c.rate));
        set_rtc(RTC_REG_B, c.interrupt ? 0x02 | RTC_B_PERIODIC : 0x02);
        uint64_t period = kHz / (32768u >> (c.rate - 1));  // tone ticks, rounded down
        rtc(RTC_REG_C);                                    // the flags cleared
        // Periods fall on the crystal's grid: within two periods one has passed.
        wait(2 * period + 1);
        uint8_t flags = rtc(RTC_REG_C);
        EXPECT_NE(flags & 0x40, 0);
        EXPECT_EQ((flags & 0x80) != 0, c.interrupt);
        EXPECT_EQ(rtc(RTC_REG_C), 0);  // reading cleared it; no period since
        EXPECT_EQ((m().board().slave_pic().irr() & 1) != 0, c.interrupt);  // a request on its line
        set_rtc(RTC_REG_B, 0x02);
        rtc(RTC_REG_C);
    }
    set_rtc(RTC_REG_A, 0x26);
}

// The mouse driver

class MouseDriverTest : public AtTest {
protected:
    struct Call {
        uint16_t ax, bx, cx, dx, si, di;
        bool operator==(const Call&) const = default;
    };
    // Installs a handler that records its registers, for the events of `mask`.
    void take_events(uint16_t mask) {
        m().cpu().bind_routine(kHandler, [this](SysRegs& r) {
            calls_.push_back(Call{r.ax, r.bx, r.cx, r.dx, r.si, r.di});
            EXPECT_FALSE(m().cpu().interrupts_enabled());
        });
        mouse(0x0C, mask, kHandler.off, kHandler.seg);
    }
    static constexpr SysFar kHandler{0x0010, 0x9000};
    std::vector<Call> calls_;
};

TEST_F(MouseDriverTest, a_reset_answers_two_buttons_and_puts_the_pointer_mid_screen) {
    SysRegs r = mouse(0x00);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    r = mouse(0x03);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.dx, 96);  // 100, in multiples of 8
    EXPECT_EQ(m().board().mouse_driver().y(), 100);
    // The vector leads to the driver's code, not to an IRET.
    SysFar v = m().cpu().vector(VEC_AT_MOUSE_DRIVER);
    EXPECT_NE(v.seg | v.off, 0);
    EXPECT_NE(m().memory().peekb(v.seg, v.off), 0xCF);
}

TEST_F(MouseDriverTest, motion_moves_the_pointer_by_the_mickey_ratio_within_the_range) {
    struct Step {
        int dx, dy;
        uint16_t x, y;  // function 3's answer after it
    };
    struct Case {
        const char* name;
        bool wide;  // ratio 8/8, range 0..32767, pointer at 16384
        std::vector<Step> steps;
    };
    const Case kCases[] = {
        // After a reset: 8 mickeys per 8 pixels across, 16 down; 0..639 by 0..199.
        {"reset",
         false,
         {{40, 40, 360, 120},
          {1, 1, 360, 120},
          {0, 1, 360, 120},
          {-400, -400, 0, 0},
          {2000, 2000, 632, 192}}},
        // A pixel a mickey: the exact pointer moves on, reported a cell at a time.
        {"wide",
         true,
         {{5, 3, 16384, 16384},
          {3, 5, 16392, 16392},
          {-9, -1, 16376, 16384},
          {-20000, 20000, 0, 32760}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mouse(0x00);
        mouse(0x13, 0, 32767);  // no doubling: the ratio alone
        if (c.wide) {
            mouse(0x0F, 8, 8);
            mouse(0x07, 32767, 0);  // either order
            mouse(0x08, 0, 32767);
            mouse(0x04, 16384, 16384);
        }
        for (const Step& s : c.steps) {
            m().mouse_motion(s.dx, s.dy);
            m().cpu().deliver();
            SysRegs r = mouse(0x03);
            EXPECT_EQ(r.cx, s.x) << s.dx << "," << s.dy;
            EXPECT_EQ(r.dx, s.y) << s.dx << "," << s.dy;
        }
    }
}

TEST_F(MouseDriverTest, the_event_handler_gets_the_condition_buttons_pointer_and_mickey_totals) {
    mouse(0x00);
    mouse(0x13, 0, 32767);  // no doubling
    take_events(0x1F);
    m().mouse_motion(16, -32);
    m().cpu().deliver();
    m().mouse_buttons(true, false);
    m().mouse_motion(8, 0);  // joins the packet of the press
    m().mouse_buttons(true, true);
    m().mouse_buttons(false, true);
    m().cpu().deliver();
    m().mouse_buttons(false, false);
    m().cpu().deliver();
    const std::vector<Call> expected = {
        {0x01, 0, 336, 80, 16, static_cast<uint16_t>(-32)},
        {0x03, 1, 344, 80, 24, static_cast<uint16_t>(-32)},
        {0x08, 3, 344, 80, 24, static_cast<uint16_t>(-32)},
        {0x04, 2, 344, 80, 24, static_cast<uint16_t>(-32)},
        {0x10, 0, 344, 80, 24, static_cast<uint16_t>(-32)},
    };
    EXPECT_EQ(calls_, expected);
    EXPECT_EQ(m().board().slave_pic().isr(), 0);
    EXPECT_EQ(m().board().master_pic().isr(), 0);
}

TEST_F(MouseDriverTest, only_events_of_the_call_mask_reach_the_handler_and_swapping_gives_it_back) {
    mouse(0x00);
    take_events(0x02);  // left pressed only
    m().mouse_motion(10, 10);
    m().mouse_buttons(true, false);
    m().cpu().deliver();
    m().mouse_buttons(false, false);
    m().cpu().deliver();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].ax, 0x02);  // the motion before it is not asked for
    SysRegs r = mouse(0x14, 0, 0, 0);
    EXPECT_EQ(r.cx, 0x02);
    EXPECT_EQ(r.es, kHandler.seg);
    EXPECT_EQ(r.dx, kHandler.off);
    EXPECT_EQ(m().board().mouse_driver().call_mask(), 0);
    m().mouse_buttons(true, false);
    m().cpu().deliver();
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(MouseDriverTest, the_motion_counters_give_the_mickeys_since_they_were_last_read) {
    mouse(0x00);
    m().mouse_motion(7, -3);
    m().cpu().deliver();
    m().mouse_motion(5, 1);
    m().cpu().deliver();
    SysRegs r = mouse(0x0B);
    EXPECT_EQ(r.cx, 12);
    EXPECT_EQ(r.dx, static_cast<uint16_t>(-2));
    r = mouse(0x0B);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
}

TEST_F(MouseDriverTest,
       the_pointer_doubles_the_motion_above_the_threshold_and_the_counters_do_not) {
    struct Case {
        const char* name;
        uint16_t function;  // 13h or 1Ah, with the threshold in DX; 0: as after the reset
        uint16_t threshold;
        int gap_ms;  // since the packet before
        int dx, dy;
        int moved_x;  // the exact pointer's move, one pixel a mickey
    };
    const Case kCases[] = {
        {"slow", 0, 0, 1000, 40, 0, 40},                // 40 a second
        {"at_the_threshold", 0, 0, 1000, 64, 0, 64},    // 64 a second
        {"fast", 0, 0, 100, 40, 0, 80},                 // 400 a second
        {"the_faster_axis", 0, 0, 1000, 10, 70, 20},    // 70 a second down
        {"in_one_report", 0, 0, 0, 1, 0, 2},            // over the mouse's 10 ms: 100 a second
        {"threshold_13h", 0x13, 1000, 100, 90, 0, 90},  // 900 a second
        {"threshold_1Ah", 0x1A, 1000, 100, 110, 0, 220},
        {"no_doubling", 0x13, 32767, 0, 120, 0, 120},  // 12,000 a second
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mouse(0x00);
        mouse(0x0F, 8, 8);
        mouse(0x07, 0, 32767);
        mouse(0x08, 0, 32767);
        mouse(0x04, 16384, 16384);
        if (c.function == 0x13) {
            mouse(0x13, 0, c.threshold);
        } else if (c.function == 0x1A) {
            SysRegs r{};
            r.ax = 0x1A;
            r.bx = r.cx = 50;
            r.dx = c.threshold;
            m().cpu().interrupt(VEC_AT_MOUSE_DRIVER, r);
        }
        mouse(0x0B);  // the counters from here
        wait(kHz * static_cast<uint64_t>(c.gap_ms) / 1000);
        m().mouse_motion(c.dx, c.dy);
        m().cpu().deliver();
        EXPECT_EQ(m().board().mouse_driver().x(), 16384 + c.moved_x);
        SysRegs r = mouse(0x0B);
        EXPECT_EQ(r.cx, c.dx);
        EXPECT_EQ(r.dx, c.dy);
    }
}

TEST_F(MouseDriverTest, a_state_saved_comes_back_whole_and_the_sensitivity_reads_as_set) {
    constexpr SysFar kBuffer{0x0000, 0x9100};
    mouse(0x00);
    SysRegs r{};
    r.ax = 0x1A;
    r.bx = 30;
    r.cx = 70;
    r.dx = 200;
    m().cpu().interrupt(VEC_AT_MOUSE_DRIVER, r);
    mouse(0x0F, 12, 20);
    mouse(0x07, 100, 500);
    mouse(0x08, 10, 150);
    mouse(0x04, 300, 40);
    take_events(0x06);
    const std::vector<uint16_t> set = m().board().mouse_driver().state();
    r = mouse(0x15);
    ASSERT_EQ(r.bx, set.size() * 2);
    mouse(0x16, 0, kBuffer.off, kBuffer.seg);
    mouse(0x00);
    EXPECT_NE(m().board().mouse_driver().state(), set);
    mouse(0x17, 0, kBuffer.off, kBuffer.seg);
    EXPECT_EQ(m().board().mouse_driver().state(), set);
    r = mouse(0x1B);
    EXPECT_EQ(r.bx, 30);
    EXPECT_EQ(r.cx, 70);
    EXPECT_EQ(r.dx, 200);
    EXPECT_EQ(m().board().mouse_driver().x(), 300);
    EXPECT_EQ(m().board().mouse_driver().y(), 40);
}

TEST(AtMouseDriverWithoutState, functions_15h_to_17h_go_unanswered) {
    host::MachineConfig config;
    config.mouse_driver_saves_state = false;
    host::Machine m(MachineKind::kDosV, config);
    host::CurrentMachine current(m);
    SysRegs r{};
    r.ax = 0x15;
    m.cpu().interrupt(VEC_AT_MOUSE_DRIVER, r);
    EXPECT_EQ(r.ax, 0x15);
    EXPECT_EQ(r.bx, 0);
    EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
}

TEST(AtWithoutMouseDriver, vector_33h_is_empty_and_the_mouse_goes_nowhere) {
    host::MachineConfig config;
    config.mouse_driver = false;
    host::Machine m(MachineKind::kDosV, config);
    host::CurrentMachine current(m);
    SysFar v = m.cpu().vector(VEC_AT_MOUSE_DRIVER);
    EXPECT_EQ(v.seg | v.off, 0);
    m.mouse_motion(10, 10);
    m.mouse_buttons(true, false);
    m.cpu().deliver();
    EXPECT_EQ(m.cpu().delivered(0x74), 0u);
    EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
}

// Interrupt 15h AX=4900h

TEST_F(AtTest, int_15h_4900h_clears_the_carry_only_when_the_bios_answers) {
    struct Case {
        const char* name;
        bool answers, ignored, carry_in;
        bool carry_out;
        uint16_t ax_out;
    };
    const Case kCases[] = {
        {"answers", true, false, true, false, 0x4900},
        {"unsupported, carry set", false, false, true, true, 0x8600},
        {"unsupported, carry clear", false, false, false, true, 0x8600},
        {"ignored, carry set", false, true, true, true, 0x4900},
        {"ignored, carry clear", false, true, false, false, 0x4900},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        m().bios().probes().int15_4900_answers = c.answers;
        m().bios().probes().int15_4900_ignored = c.ignored;
        m().bios().probes().int15_4900_bl = 0x01;
        SysRegs r{};
        r.ax = 0x4900;
        r.bx = 0xAB00;
        r.flags = c.carry_in ? FLAG_CARRY : 0;
        m().cpu().interrupt(VEC_INT15, r);
        EXPECT_EQ((r.flags & FLAG_CARRY) != 0, c.carry_out);
        EXPECT_EQ(r.ax, c.ax_out);
        EXPECT_EQ(r.bx, c.answers ? 0xAB01 : 0xAB00);
    }
}

// The state check

TEST_F(AtTest, the_state_check_sees_counter_0_and_the_mouse_event_handler) {
    host::Machine::State before = m().snapshot();
    m().board().port_out(AT_PIT_CONTROL, 0x34);  // mode 2
    m().board().port_out(AT_PIT_COUNTER0, 0x9A);
    m().board().port_out(AT_PIT_COUNTER0, 0x09);
    mouse(0x0C, 0x1F, 0x0010, 0x9000);
    std::string difference = m().describe_difference(before, m().snapshot());
    EXPECT_NE(difference.find("counter 0 mode: 03 -> 02"), std::string::npos) << difference;
    EXPECT_NE(difference.find("counter 0 count: 0000 -> 099A"), std::string::npos) << difference;
    EXPECT_NE(difference.find("mouse event handler: 00000000 mask 0000 -> 90000010 mask 001F"),
              std::string::npos)
        << difference;
    // As the BIOS and a program leaving it put them back.
    m().board().port_out(AT_PIT_CONTROL, AT_PIT0_MODE);
    m().board().port_out(AT_PIT_COUNTER0, 0);
    m().board().port_out(AT_PIT_COUNTER0, 0);
    mouse(0x0C, 0, 0, 0);
    mouse(0x00);
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

}  // namespace
