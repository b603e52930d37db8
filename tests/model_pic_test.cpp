// The model's 8259 as its datasheet has it: an initialisation takes ICW2
// and, as ICW1 announces them, ICW3 and ICW4 on the data port before masks
// again; a masked request waits in IRR; the lowest line goes first, and a
// line in service holds back itself and every line below it; a non-specific
// end of interrupt ends the highest in service, a specific one the line it
// names; OCW3 chooses what a command-port read gives; a line held as a level
// requests at its rising edge and withdraws a request when it falls. On the
// machine, a slave's request reaches the processor through the master's
// cascade line, and each controller keeps it in service until its own end of
// interrupt.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "system/host/pic8259.h"
#include "system/ports.h"
#include "tests/support.h"

namespace {

using host::Pic8259;

struct InitCase {
    const char* what;
    uint8_t icw1;
    int words;  // data-port words after ICW1 that are not masks
};

void PrintTo(const InitCase& c, std::ostream* os) {
    *os << c.what;
}

class PicInitTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(PicInitTest, the_initialisation_words_after_icw1_are_not_masks_and_the_next_write_is) {
    const InitCase& c = GetParam();
    Pic8259 pic(0xA5);
    pic.raise(3);
    pic.acknowledge(3);
    pic.raise(5);
    pic.write_command(PIC_READ_ISR);
    pic.write_command(c.icw1);
    // ICW1 starts afresh: no mask, nothing requested or in service, and a
    // command-port read gives the requests.
    EXPECT_EQ(pic.imr(), 0);
    EXPECT_EQ(pic.irr(), 0);
    EXPECT_EQ(pic.isr(), 0);
    pic.raise(6);
    EXPECT_EQ(pic.read_command(), 0x40);
    for (int i = 0; i < c.words; ++i) {
        pic.write_mask(0x08);  // what ICW2 (the vectors' base) usually is
        EXPECT_EQ(pic.imr(), 0) << "word " << i + 2;
    }
    pic.write_mask(0xFE);
    EXPECT_EQ(pic.imr(), 0xFE);
}

const InitCase kInitCases[] = {
    {"cascade, with ICW4: ICW2, ICW3, ICW4", 0x11, 3},
    {"cascade, no ICW4: ICW2, ICW3", 0x10, 2},
    {"single, with ICW4: ICW2, ICW4", 0x13, 2},
    {"single, no ICW4: ICW2", 0x12, 1},
};

INSTANTIATE_TEST_SUITE_P(Icw1, PicInitTest, ::testing::ValuesIn(kInitCases));

TEST(Pic, a_masked_request_waits_in_irr_and_goes_when_unmasked) {
    Pic8259 pic(0xFF);
    pic.raise(2);
    EXPECT_EQ(pic.irr(), 0x04);
    EXPECT_FALSE(pic.requesting());
    EXPECT_EQ(pic.next(), -1);
    pic.write_mask(0xFB);
    EXPECT_TRUE(pic.requesting());
    EXPECT_EQ(pic.next(), 2);
}

struct PriorityCase {
    const char* what;
    uint8_t requests;
    uint8_t in_service;
    int next;  // -1: none may go
};

void PrintTo(const PriorityCase& c, std::ostream* os) {
    *os << c.what;
}

class PicPriorityTest : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(PicPriorityTest, the_lowest_line_goes_first_unless_a_line_as_high_is_in_service) {
    const PriorityCase& c = GetParam();
    Pic8259 pic(0x00);
    for (int line = 0; line < 8; ++line) {
        if ((c.in_service >> line) & 1) {
            pic.raise(line);
            pic.acknowledge(line);
        }
    }
    for (int line = 0; line < 8; ++line) {
        if ((c.requests >> line) & 1) {
            pic.raise(line);
        }
    }
    EXPECT_EQ(pic.next(), c.next) << c.what;
}

const PriorityCase kPriorityCases[] = {
    {"one request", 0x10, 0x00, 4},
    {"several: the lowest line", 0x94, 0x00, 2},
    {"a higher line nests in a lower one's service", 0x02, 0x08, 1},
    {"a lower line waits for a higher one's end", 0x40, 0x08, -1},
    {"the same line waits for its own end", 0x08, 0x08, -1},
    {"only those above the highest in service", 0x29, 0x24, 0},
    {"nothing requested", 0x00, 0x01, -1},
};

INSTANTIATE_TEST_SUITE_P(Lines, PicPriorityTest, ::testing::ValuesIn(kPriorityCases));

TEST(Pic, a_non_specific_eoi_ends_the_highest_in_service_and_a_specific_one_its_line) {
    Pic8259 pic(0x00);
    for (int line : {6, 3, 1}) {  // each nesting in the one before
        pic.raise(line);
        pic.acknowledge(line);
    }
    EXPECT_EQ(pic.isr(), 0x4A);
    pic.write_command(PIC_EOI);
    EXPECT_EQ(pic.isr(), 0x48);
    pic.write_command(PIC_SPECIFIC_EOI | 6);
    EXPECT_EQ(pic.isr(), 0x08);
    pic.write_command(PIC_SPECIFIC_EOI | 5);  // a line not in service: nothing changes
    EXPECT_EQ(pic.isr(), 0x08);
    pic.write_command(PIC_EOI);
    EXPECT_EQ(pic.isr(), 0x00);
    pic.write_command(PIC_EOI);  // none in service: nothing to end
    EXPECT_EQ(pic.isr(), 0x00);
}

TEST(Pic, ocw3_chooses_what_a_command_port_read_gives_until_chosen_again) {
    Pic8259 pic(0x00);
    pic.raise(1);
    pic.acknowledge(1);
    pic.raise(4);
    EXPECT_EQ(pic.read_command(), 0x10);  // the requests, from the start
    pic.write_command(PIC_READ_ISR);
    EXPECT_EQ(pic.read_command(), 0x02);
    EXPECT_EQ(pic.read_command(), 0x02);
    pic.write_command(PIC_OCW3);  // OCW3 without "RR": the choice stays
    EXPECT_EQ(pic.read_command(), 0x02);
    pic.write_command(PIC_READ_IRR);
    EXPECT_EQ(pic.read_command(), 0x10);
    EXPECT_EQ(pic.read_mask(), 0x00);  // the data port reads the mask
}

TEST(Pic, a_line_held_high_requests_once_and_falling_withdraws_a_request_not_taken) {
    Pic8259 pic(0x00);
    pic.set_line(3, true);
    EXPECT_EQ(pic.next(), 3);
    pic.acknowledge(3);
    pic.write_command(PIC_EOI);
    pic.set_line(3, true);  // still high: no new edge
    EXPECT_EQ(pic.next(), -1);
    pic.set_line(3, false);
    pic.set_line(3, true);  // a new edge
    EXPECT_EQ(pic.next(), 3);
    pic.set_line(3, false);  // gone before the processor took it
    EXPECT_EQ(pic.next(), -1);
    EXPECT_EQ(pic.irr(), 0);
}

// The cascade on each machine: the slave's output on one master line.
struct CascadeCase {
    const char* what;
    host::MachineKind kind;
    uint16_t master_cmd, master_mask, slave_cmd, slave_mask;
    int cascade;     // the master's line the slave sits on
    int slave_line;  // a slave line, and its vector
    uint8_t slave_vector;
    int other_slave;  // another slave line, of higher priority, and its vector
    uint8_t other_vector;
    int above;  // a master line of higher priority than the cascade
};

void PrintTo(const CascadeCase& c, std::ostream* os) {
    *os << c.what;
}

class PicCascadeTest : public test::MachineTest, public ::testing::WithParamInterface<CascadeCase> {
protected:
    PicCascadeTest() { remake(GetParam().kind); }
    // A handler at `vector` that notes it and the controllers' in-service
    // registers; no end of interrupt.
    void handle(uint8_t vector) {
        const SysFar at{static_cast<uint16_t>(vector * 16), 0x9000};
        m().cpu().bind_routine(at, [this, vector](SysRegs&) {
            seen_.push_back({vector, m().board().master_pic().isr(), m().board().slave_pic().isr()});
        });
        m().cpu().set_vector(vector, at);
    }
    struct Seen {
        uint8_t vector, master_isr, slave_isr;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen_;
};

TEST_P(PicCascadeTest, a_slave_request_goes_through_the_cascade_line_and_each_controller_ends_it) {
    const CascadeCase& c = GetParam();
    const auto bit = [](int line) { return static_cast<uint8_t>(1u << line); };
    const auto master_vector = static_cast<uint8_t>(0x08 + c.above);
    handle(c.slave_vector);
    handle(c.other_vector);
    handle(master_vector);
    m().board().port_out(c.master_mask, static_cast<uint8_t>(~(bit(c.cascade) | bit(c.above))));
    m().board().port_out(c.slave_mask, static_cast<uint8_t>(~(bit(c.slave_line) | bit(c.other_slave))));

    m().board().slave_pic().raise(c.slave_line);
    m().cpu().deliver();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0], (Seen{c.slave_vector, bit(c.cascade), bit(c.slave_line)}));
    // While the cascade line is in service, a slave request of higher
    // priority waits; a master line above the cascade goes.
    m().board().slave_pic().raise(c.other_slave);
    m().board().master_pic().raise(c.above);
    m().cpu().deliver();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].vector, master_vector);
    m().board().port_out(c.master_cmd, PIC_EOI);  // the master line's end
    m().cpu().deliver();
    EXPECT_EQ(seen_.size(), 2u);
    // The slave's end leaves the master's cascade line in service: still
    // nothing. The master's end lets the waiting request through.
    m().board().port_out(c.slave_cmd, PIC_EOI);
    m().cpu().deliver();
    EXPECT_EQ(seen_.size(), 2u);
    m().board().port_out(c.master_cmd, PIC_EOI);
    m().cpu().deliver();
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[2], (Seen{c.other_vector, bit(c.cascade), bit(c.other_slave)}));
    m().board().port_out(c.slave_cmd, PIC_EOI);
    m().board().port_out(c.master_cmd, PIC_EOI);
    EXPECT_EQ(m().board().master_pic().isr(), 0);
    EXPECT_EQ(m().board().slave_pic().isr(), 0);
}

const CascadeCase kCascadeCases[] = {
    {"PC-9801: slave on master line 7", host::MachineKind::kPc98, PC98_PIC_MASTER_CMD,
     PC98_PIC_MASTER_MASK, PC98_PIC_SLAVE_CMD, PC98_PIC_SLAVE_MASK, PC98_CASCADE_LINE,
     PC98_MOUSE_LINE, VEC_PC98_MOUSE, 2, 0x12, 3},
    {"PC/AT: slave on master line 2", host::MachineKind::kDosV, AT_PIC_MASTER_CMD,
     AT_PIC_MASTER_MASK, AT_PIC_SLAVE_CMD, AT_PIC_SLAVE_MASK, AT_CASCADE_LINE, 3, 0x73, AT_RTC_LINE,
     VEC_AT_RTC, 1},
};

INSTANTIATE_TEST_SUITE_P(Machines, PicCascadeTest, ::testing::ValuesIn(kCascadeCases));

}  // namespace
