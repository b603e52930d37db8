// Test support: temporary file names, a run of the program or a piece of it
// to its exit, argument strings, the console of a whole run, the usage screen
// from its reference text, and the machine a test runs on.
#include "tests/support.h"

#include <iconv.h>
#include <pty.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "app/app.h"

namespace test {

std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "/wb" + std::to_string(::getpid()) + "_" + name;
}

int run_to_exit(const std::function<void()>& body) {
    try {
        body();
    } catch (const host::ProgramExit& e) {
        return e.code;
    }
    return -1;
}

std::string closing_after(const std::string& lines) {
    return "\x1b[>5h" + lines + "\x1b[>5l\r\n" +  // the cursor hidden, the lines, shown
           "warbloom : Your mouse wants to sing ! ver.1.10\r\n" +
           "\x1b[21m(C)2026 by Quirkade - thank you for singing along!\x1b[m\r\n";
}

int run_program(std::vector<std::string> args) {
    return front::run_program(args);
}

MachineTest::MachineTest(host::MachineKind kind, host::MachineConfig config) {
    remake(kind, config);
}

void MachineTest::remake(host::MachineKind kind, host::MachineConfig config) {
    current_.reset();
    machine_ = std::make_unique<host::Machine>(kind, config);
    machine_->attach_recorder();
    current_ = std::make_unique<host::CurrentMachine>(*machine_);
    front::reset_logic_state();
}

void MachineTest::TearDown() {
    EXPECT_TRUE(machine_->errors().empty()) << joined_errors(*machine_);
}

host::Recorder& record_ports(host::Machine& m) {
    host::Recorder& recorder = m.attach_recorder();
    m.board().trace_ports(true);
    return recorder;
}

std::string joined_errors(const host::Machine& m) {
    std::string out;
    for (const std::string& e : m.errors()) {
        out += e + "\n";
    }
    return out;
}

// The usage screen as a reader writes it (UTF-8, trailing blanks left out),
// turned into the console's bytes: code page 932, 56 columns, CR LF.
std::string cp932(std::string_view utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string in(utf8);
    std::string out(in.size() * 2 + 1, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << in;
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

std::string usage_from_reference_text() {
    std::ifstream in(std::string(WARBLOOM_TEST_DATA) + "/usage_screen.txt");
    std::string screen, line;
    while (std::getline(in, line)) {
        std::string out = cp932(line);
        EXPECT_LE(out.size(), 56u) << line;
        out.resize(56, ' ');
        screen += out + "\r\n";
    }
    return screen;
}

bool same_terminal_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

termios fresh_terminal_modes() {
    int master = -1, slave = -1;
    termios t{};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        ::tcgetattr(master, &t);
        ::close(slave);
        ::close(master);
    }
    return t;
}

}  // namespace test
