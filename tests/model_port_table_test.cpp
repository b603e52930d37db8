// The model's I/O space: the flat port table hands each access to the chip
// mapped there with the register number of that port, a port mapped again
// answers as last mapped, and a port that answers only one way (or not at
// all) is, the other way, an error the machine records, naming the port, the
// value written and the machine kind, a read giving the open bus's FFh.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "system/host/machine.h"
#include "system/host/port_table.h"
#include "system/ports.h"
#include "tests/support.h"

namespace {

using host::PortTable;

// A chip that notes every access: which register, and what was written.
struct Recorder {
    struct Access {
        bool write;
        unsigned reg;
        uint8_t value;
        bool operator==(const Access&) const = default;
    };
    std::vector<Access> log;
    uint8_t answer = 0x5A;
    uint8_t port_read(unsigned reg) {
        log.push_back({false, reg, 0});
        return static_cast<uint8_t>(answer + reg);
    }
    void port_write(unsigned reg, uint8_t value) { log.push_back({true, reg, value}); }
    uint8_t read_status() {
        log.push_back({false, 99, 0});
        return 0xC3;
    }
};

using Access = Recorder::Access;
constexpr auto kIn = &host::port_in<Recorder, &Recorder::port_read>;
constexpr auto kOut = &host::port_out<Recorder, &Recorder::port_write>;

uint8_t read(const PortTable& t, uint16_t port) {
    const host::PortHandler& h = t.at(port);
    return h.in(h.chip, h.reg);
}
void write(const PortTable& t, uint16_t port, uint8_t value) {
    const host::PortHandler& h = t.at(port);
    h.out(h.chip, h.reg, value);
}

TEST(PortTable, each_port_of_a_range_reaches_its_chip_as_its_own_register) {
    PortTable table;
    Recorder chip;
    table.map_range(0x71, 3, 2, &chip, kIn, kOut);  // 71h, 73h, 75h: registers 0-2
    EXPECT_EQ(read(table, 0x73), 0x5B);
    write(table, 0x75, 0x36);
    write(table, 0x71, 0x12);
    EXPECT_EQ(chip.log, (std::vector<Access>{{false, 1, 0}, {true, 2, 0x36}, {true, 0, 0x12}}));
    // The ports between them, and every other, answer nothing.
    for (uint16_t port : {0x70, 0x72, 0x74, 0x77, 0x1071}) {
        EXPECT_EQ(table.at(port).in, nullptr) << port;
        EXPECT_EQ(table.at(port).out, nullptr) << port;
    }
}

TEST(PortTable, a_port_mapped_again_answers_as_last_mapped) {
    PortTable table;
    Recorder first, second;
    table.map(0x43, &first, 3, kIn, kOut);
    table.map(0x43, &second, 0, &host::port_in_reg<Recorder, &Recorder::read_status>, nullptr);
    EXPECT_EQ(read(table, 0x43), 0xC3);
    EXPECT_EQ(table.at(0x43).out, nullptr);  // read-only now
    EXPECT_TRUE(first.log.empty());
    EXPECT_EQ(second.log, (std::vector<Access>{{false, 99, 0}}));
}

struct OneWayCase {
    const char* what;
    host::MachineKind kind;
    bool write;
    uint16_t port;
    const char* error;
};

void PrintTo(const OneWayCase& c, std::ostream* os) {
    *os << c.what;
}

class PortErrorTest : public ::testing::TestWithParam<OneWayCase> {};

TEST_P(PortErrorTest, an_access_the_port_does_not_answer_is_recorded_as_an_error) {
    const OneWayCase& c = GetParam();
    host::Machine m(c.kind);
    host::CurrentMachine current(m);
    if (c.write) {
        m.board().port_out(c.port, 0x5C);
    } else {
        EXPECT_EQ(m.board().port_in(c.port), 0xFF);  // the open bus
    }
    ASSERT_EQ(m.errors().size(), 1u) << test::joined_errors(m);
    EXPECT_EQ(m.errors()[0], c.error);
}

const OneWayCase kOneWayCases[] = {
    {"PC-9801: the system port's port C is read only", host::MachineKind::kPc98, true,
     PC98_SYSPORT_C, "port 0035h write 5Ch: no such port on pc98"},
    {"PC-9801: the system port's control word is written only", host::MachineKind::kPc98, false,
     PC98_SYSPORT_CONTROL, "port 0037h read: no such port on pc98"},
    {"PC-9801: the 8253's control word is written only", host::MachineKind::kPc98_8MHz, false,
     PC98_PIT_CONTROL, "port 3FDFh read: no such port on pc98-8mhz"},
    {"PC-9801: no port between the 8253's", host::MachineKind::kPc98, true, 0x72,
     "port 0072h write 5Ch: no such port on pc98"},
    {"PC/AT: the clock's index is written only", host::MachineKind::kDosV, false, AT_RTC_INDEX,
     "port 0070h read: no such port on dosv"},
    {"PC/AT: no bus-mouse rate port", host::MachineKind::kDosV, true, PC98_MOUSE_RATE,
     "port BFDBh write 5Ch: no such port on dosv"},
};

INSTANTIATE_TEST_SUITE_P(Ports, PortErrorTest, ::testing::ValuesIn(kOneWayCases));

}  // namespace
