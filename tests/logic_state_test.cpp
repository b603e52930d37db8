// The tests' reset of the logic's state: it covers every global of the
// logic library, and a second run of the program after the reset, on a
// fresh machine, is the first run again.
#include "front/logic_state.h"

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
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

// The names of the logic library's writable data (.bss and .data, not the
// relocated constants of .data.rel.ro), as nm gives them; not the compiler's
// own (a sanitizer's), whose names begin with "__" or ".".
std::set<std::string> logic_data_symbols() {
    const std::string command = std::string("'") + WARBLOOM_NM +
                                "' -C --defined-only --format=sysv '" WARBLOOM_LOGIC_LIBRARY "'";
    std::set<std::string> names;
    FILE* nm = popen(command.c_str(), "r");
    if (nm == nullptr) {
        return names;
    }
    auto trimmed = [](std::string_view s) {
        const size_t first = s.find_first_not_of(" \n");
        const size_t last = s.find_last_not_of(" \n");
        return first == std::string_view::npos ? std::string_view{}
                                               : s.substr(first, last - first + 1);
    };
    char line[1024];
    while (fgets(line, sizeof line, nm) != nullptr) {
        std::string_view l(line);
        const size_t bar = l.find('|');
        const size_t section_bar = l.rfind('|');
        if (bar == std::string_view::npos || section_bar == bar) {
            continue;  // a heading or a member's name
        }
        const std::string_view name = trimmed(l.substr(0, bar));
        const std::string_view section = trimmed(l.substr(section_bar + 1));
        const bool writable = (section.starts_with(".bss") || section.starts_with(".data")) &&
                              !section.starts_with(".data.rel.ro");
        if (writable && !name.starts_with("__") && !name.starts_with(".")) {
            names.emplace(name);
        }
    }
    pclose(nm);
    return names;
}

TEST(LogicGlobals, every_global_of_the_logic_library_is_reset_or_set_aside_and_no_other) {
    const std::set<std::string> symbols = logic_data_symbols();
    ASSERT_FALSE(symbols.empty()) << "nm gave no data symbols of " WARBLOOM_LOGIC_LIBRARY;
    std::set<std::string> listed;
    for (const front::LogicGlobal& g : front::logic_globals()) {
        listed.emplace(g.name);
    }
    for (const front::LogicGlobalSetAside& g : front::logic_globals_set_aside()) {
        listed.emplace(g.name);
    }
    for (const std::string& s : symbols) {
        EXPECT_TRUE(listed.contains(s))
            << s << ": a global the reset does not know (tests/logic_state.cpp)";
    }
    for (const std::string& l : listed) {
        EXPECT_TRUE(symbols.contains(l)) << l << ": listed, and no global of the logic library";
    }
}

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
