// The playback timer on the model: its start and stop step by step with the
// interrupt flag, engine ticks per machine, the part and effect steps on
// their ticks, a song's end, tempo changes, and the machine as it was after
// the timer stops.
#include "music/timer.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "music/control.h"
#include "music/effect.h"
#include "music/engine.h"
#include "music/loader.h"
#include "tests/support.h"

namespace host {

// A traced step in a failure message: what, where, the value, the flag.
void PrintTo(const Recorder::Step& s, std::ostream* os) {
    static const char* const kKinds[] = {"in", "out", "vector"};
    *os << kKinds[s.kind] << " " << std::hex << s.where << " " << s.value
        << (s.interrupts ? " IF" : " --") << std::dec;
}

}  // namespace host

namespace {

using host::MachineKind;

class TimerTest : public test::MachineTest {
protected:
    // Starts the engine on `kind`, with `song` loaded when given.
    void start(MachineKind kind, const std::string& song = "") {
        remake(kind);
        m().recorder()->beeper_events.clear();  // the settings from here on
        before_ = m().snapshot();
        ASSERT_EQ(music_init(8192), RESULT_OK);
        if (!song.empty()) {
            m().dos().files().add_file("T.BGM", song);
            ASSERT_EQ(music_load_songs("T.BGM", 0, 0), RESULT_OK);
        }
    }
    // Lets virtual time run, as the program's waits do, until `ticks` of the
    // tone clock have passed.
    void run_for(uint64_t ticks) {
        uint64_t end = m().now() + ticks;
        while (m().now() < end) {
            sys_idle();
        }
    }
    // Engine ticks counted over `ticks` of the tone clock.
    int engine_ticks_in(uint64_t ticks) {
        int n = 0;
        uint16_t last = music_engine.tick_count;
        uint64_t end = m().now() + ticks;
        while (m().now() < end) {
            sys_idle();
            if (music_engine.tick_count != last) {
                ++n;
                last = music_engine.tick_count;
            }
        }
        return n;
    }
    // The machine after the engine's end, as the program leaves it to DOS.
    void expect_machine_as_before() {
        music_finish();
        m().dos().end_program();
        host::Machine::State after = m().snapshot();
        EXPECT_TRUE(after == before_) << m().describe_difference(before_, after);
    }
    host::Machine::State before_;
};

TEST_F(TimerTest, pc98_counter_0_gives_one_engine_tick_per_period) {
    for (MachineKind kind : {MachineKind::kPc98, MachineKind::kPc98_8MHz}) {
        start(kind);
        uint16_t period = music_engine.timer_period;
        EXPECT_EQ(m().cpu().vector(0x08).off, sys_routine(SYS_ROUTINE_PLAYBACK_TIMER).off);
        EXPECT_EQ(m().board().master_pic().imr() & 1, 0);
        EXPECT_EQ(engine_ticks_in(uint64_t{period} * 1000), 1000) << host::kind_name(kind);
        expect_machine_as_before();
    }
}

TEST_F(TimerTest, dosv_counts_clock_interrupts_to_each_engine_tick) {
    struct Case {
        int16_t tempo;
        uint16_t period;
        int ticks_per_second;  // 8192 / period
    };
    for (Case c : {Case{120, 8, 1024}, Case{121, 7, 1170}, Case{137, 7, 1170}, Case{240, 4, 2048},
                   Case{30, 32, 256}}) {
        start(MachineKind::kDosV);
        ASSERT_EQ(music_set_tempo(c.tempo), RESULT_OK);
        EXPECT_EQ(music_engine.timer_period, c.period) << c.tempo;
        int ticks = engine_ticks_in(m().tone_clock_hz());
        EXPECT_NEAR(ticks, c.ticks_per_second, 1) << c.tempo;
        EXPECT_NEAR(static_cast<double>(m().cpu().delivered(0x70)), 8192.0, 2.0) << c.tempo;
        expect_machine_as_before();
    }
}

TEST_F(TimerTest, dosv_start_sets_the_clock_and_stop_puts_it_back) {
    start(MachineKind::kDosV);
    EXPECT_EQ(m().board().rtc().reg(0x0A) & 0x0F, 3);  // 8192 per second
    EXPECT_NE(m().board().rtc().reg(0x0B) & 0x40, 0);  // periodic interrupt on
    EXPECT_EQ(m().board().slave_pic().imr() & 1, 0);   // request 8 open
    EXPECT_EQ(m().board().master_pic().imr(), before_.master_mask);
    EXPECT_EQ(m().cpu().vector(0x70).off, sys_routine(SYS_ROUTINE_PLAYBACK_TIMER).off);
    run_for(10000);
    // The upper bits of register A and the whole of B as found, the rate as
    // found too: the BIOS counts its own waits at that rate.
    expect_machine_as_before();
    EXPECT_EQ(m().board().rtc().reg(0x0B) & 0x40, 0);
}

// The timer's start and stop step by step: every port access and vector set,
// each with the interrupt flag. The hardware is set up with interrupts off and
// the line opened last, after the vector and the clock are ready; the stop
// closes the source before the vector goes back.
TEST_F(TimerTest, start_and_stop_set_the_hardware_in_order_with_interrupts_off) {
    using Step = host::Recorder::Step;
    auto in = [](uint16_t port, uint8_t value) { return Step{Step::kIn, port, value, false}; };
    auto out = [](uint16_t port, uint8_t value) { return Step{Step::kOut, port, value, false}; };
    auto vector = [](uint8_t number, SysFar to) {
        return Step{Step::kVector, number, (uint32_t{to.seg} << 16) | to.off, false};
    };
    auto on = [](Step s) {
        s.interrupts = true;
        return s;
    };
    struct Case {
        MachineKind kind;
        uint8_t vector;
        // The steps, given the vector found, the mask found, the program's routine.
        std::function<std::vector<Step>(SysFar, uint8_t, SysFar)> start, stop;
    };
    const Case cases[] = {
        {MachineKind::kPc98, VEC_PC98_TIMER,
         [&](SysFar, uint8_t mask, SysFar isr) {
             return std::vector<Step>{
                 on(in(PC98_PIC_MASTER_MASK, mask)),  // the mask, read before the cli
                 vector(VEC_PC98_TIMER, isr),
                 out(PC98_PIT_CONTROL_LOW, PC98_PIT0_MODE),
                 out(PC98_PIT_COUNTER0, 2458 & 0xFF),
                 out(PC98_PIT_COUNTER0, 2458 >> 8),
                 out(PC98_PIC_MASTER_MASK, static_cast<uint8_t>(mask & ~1)),
             };
         },
         [&](SysFar found, uint8_t mask, SysFar) {
             return std::vector<Step>{
                 vector(VEC_PC98_TIMER, found),
                 out(PC98_PIC_MASTER_MASK, mask),
             };
         }},
        {MachineKind::kDosV, VEC_AT_RTC,
         [&](SysFar, uint8_t mask, SysFar isr) {
             return std::vector<Step>{
                 vector(VEC_AT_RTC, isr),
                 out(AT_RTC_INDEX, RTC_REG_A),
                 in(AT_RTC_DATA, 0x26),
                 out(AT_RTC_INDEX, RTC_REG_A),
                 in(AT_RTC_DATA, 0x26),
                 out(AT_RTC_INDEX, RTC_REG_A),
                 out(AT_RTC_DATA, 0x23),  // 8192 a second
                 out(AT_RTC_INDEX, RTC_REG_B),
                 in(AT_RTC_DATA, 0x02),
                 out(AT_RTC_INDEX, RTC_REG_B),
                 out(AT_RTC_DATA, 0x42),  // periodic interrupts on
                 in(AT_PIC_SLAVE_MASK, mask),
                 out(AT_PIC_SLAVE_MASK, static_cast<uint8_t>(mask & ~1)),  // request 8
                 out(AT_RTC_INDEX, RTC_REG_C),
                 in(AT_RTC_DATA, 0x00),  // a flag raised before the line opened
             };
         },
         [&](SysFar found, uint8_t mask, SysFar) {
             return std::vector<Step>{
                 out(AT_RTC_INDEX, RTC_REG_A), in(AT_RTC_DATA, 0x23),
                 out(AT_RTC_INDEX, RTC_REG_A), out(AT_RTC_DATA, 0x26),  // the rate as found
                 out(AT_RTC_INDEX, RTC_REG_B), in(AT_RTC_DATA, 0x42),
                 out(AT_RTC_INDEX, RTC_REG_B), out(AT_RTC_DATA, 0x02),  // periodic interrupts off
                 out(AT_RTC_INDEX, RTC_REG_C), in(AT_RTC_DATA, 0x00),
                 vector(VEC_AT_RTC, found),    out(AT_PIC_SLAVE_MASK, mask),
             };
         }},
    };
    for (const Case& c : cases) {
        start(c.kind);
        music_timer_stop();  // started by music_init: traced from here
        SysFar found = m().cpu().vector(c.vector);
        uint8_t mask = c.kind == MachineKind::kDosV ? m().board().slave_pic().imr()
                                                    : m().board().master_pic().imr();
        host::Recorder& r = test::record_ports(m());
        r.steps.clear();
        music_timer_start();
        std::vector<Step> started = r.steps;
        r.steps.clear();
        music_timer_stop();
        EXPECT_EQ(started, c.start(found, mask, sys_routine(SYS_ROUTINE_PLAYBACK_TIMER)))
            << host::kind_name(c.kind);
        EXPECT_EQ(r.steps, c.stop(found, mask, sys_routine(SYS_ROUTINE_PLAYBACK_TIMER)))
            << host::kind_name(c.kind);
        EXPECT_TRUE(m().cpu().interrupts_enabled());
        m().board().trace_ports(false);
        music_timer_start();
        expect_machine_as_before();
    }
}

TEST_F(TimerTest, an_effect_alone_sounds_each_value_4_4_4_and_8_ticks) {
    start(MachineKind::kPc98);
    // Values high enough that a new divisor takes effect within a tick.
    const uint16_t values[] = {6000, 7000, 8000, 9000, 10000, 11000, 0};
    Effect* fx = &music_engine.effects[0];
    for (size_t i = 0; i < std::size(values); ++i) {
        sys_pokew(fx->buffer.seg, static_cast<uint16_t>(i * 2), values[i]);
    }
    fx->read_pos = fx->buffer;
    music_engine.effect_count = 1;
    music_engine.current_effect = 1;
    music_engine.tick_count = 0;
    music_engine.effect_playing = 1;
    while (music_engine.effect_playing == 1) {
        sys_idle();
    }
    // The divisors written, in engine ticks from the engine's start.
    std::vector<std::pair<uint64_t, uint16_t>> sounded;
    for (const auto& e : m().recorder()->beeper_events) {
        if (e.gate) {
            sounded.emplace_back(e.time / music_engine.timer_period, e.divisor);
        }
    }
    ASSERT_EQ(sounded.size(), 6u);
    const uint64_t ticks[] = {4, 8, 12, 16, 24, 28};
    const uint16_t divisors[] = {409, 351, 307, 273, 245, 223};  // 2,457,600 Hz over each
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(sounded[i].first, ticks[i]) << i;
        EXPECT_EQ(sounded[i].second, divisors[i]) << i;
    }
    // Ending with no song playing closes the speaker, on tick 32.
    EXPECT_FALSE(m().board().speaker_on());
    EXPECT_EQ(m().recorder()->beeper_events.back().time / music_engine.timer_period, 32u);
    EXPECT_EQ(fx->read_pos.off, fx->buffer.off);
}

TEST_F(TimerTest, without_repeat_a_song_stops_at_its_end_and_with_it_runs_on) {
    for (bool repeat : {false, true}) {
        start(MachineKind::kPc98, "C32,R32");
        ASSERT_EQ(music_select_song(1), RESULT_OK);
        ASSERT_EQ(music_play(), RESULT_OK);
        if (!repeat) {
            music_repeat_off();
        }
        // Part 2 holds its initial rest of 8 part ticks: the song lasts 8
        // part ticks, 24 steps of 20 engine ticks.
        run_for(uint64_t{music_engine.timer_period} * 20 * 24 + 10);
        EXPECT_EQ(music_engine.playing, repeat ? 1 : 0);
        EXPECT_EQ(m().board().speaker_on(), repeat);
        EXPECT_EQ(music_engine.parts[0].note, 'C');  // rewound either way
        music_finish();
    }
}

TEST_F(TimerTest, a_t_command_changes_the_interrupt_rate_from_the_next_interrupt) {
    start(MachineKind::kPc98, "C32T60C32");
    ASSERT_EQ(music_select_song(1), RESULT_OK);
    ASSERT_EQ(music_play(), RESULT_OK);
    m().recorder()->deliveries.clear();  // the deliveries from here on
    run_for(2458 * 20 * 8);
    std::vector<uint64_t> gaps;
    const auto& d = m().recorder()->deliveries;
    for (size_t i = 1; i < d.size(); ++i) {
        gaps.push_back(d[i].time - d[i - 1].time);
    }
    // The second note's event carries T60: from the interrupt after the part
    // step that read it, the counter runs at the new period.
    auto first_slow = std::find(gaps.begin(), gaps.end(), 4916u);
    ASSERT_NE(first_slow, gaps.end());
    size_t at = static_cast<size_t>(first_slow - gaps.begin());
    for (size_t i = 0; i + 1 < at; ++i) {
        EXPECT_EQ(gaps[i], 2458u) << i;
    }
    EXPECT_EQ(gaps[at - 1],
              1229u + 2458u);  // the half-cycle that was running, then half of the new
    for (size_t i = at; i < gaps.size(); ++i) {
        EXPECT_EQ(gaps[i], 4916u) << i;
    }
    EXPECT_EQ(music_engine.timer_period, 4916);
    music_finish();
}

// The program's writes to the beeper for a short song, on each machine: the
// times of the part steps, each step's divisor, the gate.
struct SongCase {
    MachineKind kind;
    uint16_t c4, e4, rest4;  // divisors of C and E at octave 4, and of the rest
};

class SongEventsTest : public TimerTest, public ::testing::WithParamInterface<SongCase> {};

// Tone-clock time of part step n (0-based) after a start at time 0.
uint64_t step_time(MachineKind kind, uint64_t n) {
    uint64_t engine_tick = 20 * (n + 1);
    if (kind == MachineKind::kDosV) {
        // 8 clock interrupts per engine tick, every 4 ticks of the 32,768 Hz crystal.
        uint64_t crystal = engine_tick * 8 * 4;
        return (crystal * 1193180 + 32767) / 32768;
    }
    return engine_tick * (kind == MachineKind::kPc98 ? 2458u : 1996u);
}

TEST_P(SongEventsTest, a_song_sounds_its_voices_in_turn) {
    const SongCase& c = GetParam();
    // Part 0: C, then a rest, eighths; part 1: E, a quarter; part 2 silent.
    start(c.kind, "C8R8,E4");
    ASSERT_EQ(music_select_song(1), RESULT_OK);
    ASSERT_EQ(music_play(), RESULT_OK);
    run_for(step_time(c.kind, 26));
    // By step: C E - | C E - | C E - | E E - | E E - | E E - | E E - | R - - | C ...
    // (part 0's last tick of C and its rest hand the turn to part 1's E; on
    // the last tick part 1 is in its gap and part 0 sounds its rest tone).
    using Event = host::Recorder::BeeperEvent;
    uint16_t off = c.kind == MachineKind::kDosV ? 596 : (c.kind == MachineKind::kPc98 ? 1229 : 998);
    std::vector<Event> expected = {
        {0, off, false},
        {step_time(c.kind, 0), c.c4, true},
        {step_time(c.kind, 1), c.e4, true},
        {step_time(c.kind, 3), c.c4, true},
        {step_time(c.kind, 4), c.e4, true},
        {step_time(c.kind, 6), c.c4, true},
        {step_time(c.kind, 7), c.e4, true},
        {step_time(c.kind, 21), c.rest4, true},
        {step_time(c.kind, 24), c.c4, true},
        {step_time(c.kind, 25), c.e4, true},
    };
    EXPECT_EQ(m().recorder()->beeper_events, expected);
    music_finish();
}

INSTANTIATE_TEST_SUITE_P(Machines, SongEventsTest,
                         ::testing::Values(SongCase{MachineKind::kPc98, 9398, 7458, 25},
                                           SongCase{MachineKind::kPc98_8MHz, 7631, 6056, 20},
                                           SongCase{MachineKind::kDosV, 4557, 3616, 12}));

}  // namespace
