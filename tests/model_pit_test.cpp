// The model's 8253 on the PC-9801: counter 0's interrupts, one at each rising
// edge of OUT, as counts are loaded while it runs.
#include <ostream>
#include <vector>

#include "tests/support.h"

namespace {

constexpr uint8_t kCounter0Mode3 = 0x36;  // counter 0, low then high byte, mode 3
constexpr uint8_t kCounter0Mode2 = 0x34;  // the same, mode 2
const SysFar kHandler{0x0000, 0x9000};

struct Load {
    uint64_t at;     // tone tick of the write
    uint16_t count;  // both bytes written there
};

struct EdgeCase {
    const char* what;
    uint8_t mode_word;
    uint16_t first;             // loaded at tick 0
    std::vector<Load> loads;    // then, while it runs
    std::vector<uint64_t> due;  // the ticks of the interrupts
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.what;
}

class PitEdgeTest : public test::MachineTest, public ::testing::WithParamInterface<EdgeCase> {
protected:
    void load(uint16_t count) {
        m().board().port_out(PC98_PIT_COUNTER0, static_cast<uint8_t>(count));       // low byte
        m().board().port_out(PC98_PIT_COUNTER0, static_cast<uint8_t>(count >> 8));  // high byte
    }
};

TEST_P(PitEdgeTest, each_rising_edge_of_counter_0_interrupts_once_at_its_tick) {
    const EdgeCase& c = GetParam();
    std::vector<uint64_t> seen;
    m().cpu().bind_routine(kHandler, [&](SysRegs&) {
        seen.push_back(m().now());
        m().board().port_out(PC98_PIC_MASTER_CMD, PIC_EOI);
    });
    m().cpu().set_vector(VEC_PC98_TIMER, kHandler);
    m().board().port_out(PC98_PIC_MASTER_MASK,
                         static_cast<uint8_t>(m().board().master_pic().imr() & ~1u));
    m().time().advance_to(1000);  // the edges below are counted from here
    const uint64_t base = m().now();
    m().board().port_out(PC98_PIT_CONTROL_LOW, c.mode_word);
    load(c.first);
    for (const Load& l : c.loads) {
        m().time().advance_to(base + l.at);
        load(l.count);
    }
    m().time().advance_to(base + c.due.back());
    std::vector<uint64_t> due;
    for (uint64_t t : seen) {
        due.push_back(t - base);
    }
    EXPECT_EQ(due, c.due) << c.what;
}

// Mode 3, count 10: high for ticks 0-4 of each period, low for 5-9; a new
// count takes effect at the end of the half-cycle it is written in.
const EdgeCase kEdgeCases[] = {
    {"no reload", kCounter0Mode3, 10, {}, {10, 20, 30}},
    {"the same count while high", kCounter0Mode3, 10, {{13, 10}}, {10, 20, 30}},
    {"the same count while low", kCounter0Mode3, 10, {{17, 10}}, {10, 20, 30}},
    {"the same count every period",
     kCounter0Mode3,
     10,
     {{10, 10}, {20, 10}, {30, 10}},
     {10, 20, 30, 40}},
    // From the falling edge at 15, a half-period of 3 high and 3 low.
    {"a shorter count while high", kCounter0Mode3, 10, {{13, 6}}, {10, 18, 24, 30}},
    {"a shorter count while low", kCounter0Mode3, 10, {{17, 6}}, {10, 20, 26, 32}},
    // The second count replaces the first before its boundary at 15.
    {"the same count again while another waits",
     kCounter0Mode3,
     10,
     {{13, 6}, {14, 10}},
     {10, 20, 30}},
    // Mode 2: a new count takes effect at the end of the period.
    {"mode 2, the same count", kCounter0Mode2, 10, {{13, 10}}, {10, 20, 30}},
    {"mode 2, a shorter count", kCounter0Mode2, 10, {{13, 6}}, {10, 20, 26, 32}},
    // Count 1 in mode 3: the half-cycle's end is the next tick, and the
    // reloaded wave rises one tick after it.
    {"count 1 reloaded", kCounter0Mode3, 1, {{5, 1}}, {1, 2, 3, 4, 5, 7, 8}},
};

INSTANTIATE_TEST_SUITE_P(Reloads, PitEdgeTest, ::testing::ValuesIn(kEdgeCases));

}  // namespace
