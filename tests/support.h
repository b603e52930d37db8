// Test support: a machine model made current for one test, the program's
// global records reset, and a way to run the program or a piece of it to
// its exit.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front/run.h"
#include "system/host/machine.h"
#include "front/logic_state.h"

namespace test {

// A file name in the temporary directory that no other test process uses.
std::string temp_path(const std::string& name);

// Runs `body` until it returns or the program exits: the exit code, or -1
// when it returned.
int run_to_exit(const std::function<void()>& body);

// Writable argument strings, as a C main receives them.
using Argv = front::ArgVector;

// The console of a run whose loop printed `lines`: the cursor hidden, the
// lines, the cursor shown again, and the closing lines.
std::string closing_after(const std::string& lines);

// Runs app_main with these arguments (argument 0 first): its exit code.
int run_program(std::vector<std::string> args);

// A machine of one kind, current for the test, with a recorder attached and
// the logic's state reset. Every test ends with no port or service error on
// the model.
class MachineTest : public ::testing::Test {
protected:
    explicit MachineTest(host::MachineKind kind = host::MachineKind::kPc98,
                         host::MachineConfig config = {});
    void TearDown() override;
    // Remakes the machine, for a test that needs another kind or layout.
    void remake(host::MachineKind kind, host::MachineConfig config = {});

    host::Machine& m() { return *machine_; }

private:
    std::unique_ptr<host::Machine> machine_;
    std::unique_ptr<host::CurrentMachine> current_;
};

// `m`'s recorder (attached now if none is), keeping every port access of
// `m` from now on.
host::Recorder& record_ports(host::Machine& m);

// The errors recorded by the model, one per line, for a failure message.
std::string joined_errors(const host::Machine& m);

// Text as a reader writes it (UTF-8) in the console's code page 932.
std::string cp932(std::string_view utf8);

// The usage screen as a reader writes it (tests/data/usage_screen.txt:
// UTF-8, trailing blanks left out), turned into the console's bytes: code
// page 932, 56 columns, CR LF.
std::string usage_from_reference_text();

// Whether two terminals' modes (input, output, control, local) are the same.
bool same_terminal_modes(const termios& a, const termios& b);
// The modes a new pseudo-terminal has: those the program finds in one
// (read from a terminal of the test's own, since by the time the test looks
// at the program's, the program may have taken it already).
termios fresh_terminal_modes();

}  // namespace test
