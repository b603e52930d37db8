// The tests' reset of the logic's state: a second run of the program after
// the reset, on a fresh machine, is the first run again.
#include "tests/logic_state.h"

#include <string>
#include <vector>

#include "tests/support.h"

namespace {

using Access = host::Recorder::PortAccess;

struct Outcome {
    int code;
    std::string console;
    std::vector<Access> ports;
};

class LogicStateTest : public test::MachineTest {
protected:
    LogicStateTest() : test::MachineTest(host::MachineKind::kDosV) {}
    // Three songs, a sweep in the first wait, a key in the third.
    Outcome run_once() {
        m().dos().files().add_file("S.BGM", "C4*E4*G4");
        test::record_ports(m());
        const uint64_t hz = m().tone_clock_hz();
        m().at_time(hz / 20, [this] { m().mouse_motion(60, 0); });
        m().at_time(hz / 2, [this] { m().type_key('q'); });
        int code = test::run_program({"warbloom.exe", "s.bgm"});
        return Outcome{code, m().recorder()->console, m().recorder()->ports};
    }
};

TEST_F(LogicStateTest, a_run_after_the_reset_repeats_the_first_port_for_port) {
    Outcome first = run_once();
    EXPECT_TRUE(m().errors().empty()) << test::joined_errors(m());
    remake(host::MachineKind::kDosV);  // a fresh machine, the logic's state reset
    Outcome second = run_once();
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(second.code, first.code);
    EXPECT_EQ(second.console, first.console);
    EXPECT_TRUE(second.ports == first.ports);
    EXPECT_EQ(second.ports.size(), first.ports.size());
}

}  // namespace
