// The Linux program in real time in a pseudo-terminal, as a person plays
// it: mouse reports and a key typed into the terminal, the faces and the
// closing lines on it, and the terminal's modes as they were.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support.h"

namespace {

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag;
}

// Reads what the program writes for `ms` milliseconds (or until it closes).
void drain(int fd, std::string& out, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                return;
            }
            out.append(buf, static_cast<size_t>(n));
        }
    }
}

TEST(ProgramInTerminal, plays_with_the_mouse_ends_on_a_key_and_restores_the_terminal) {
    int master = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(WARBLOOM_EXE, WARBLOOM_EXE, "--audio=none", "--input=terminal", "--time-limit=20",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    termios before{};
    // The modes as the program finds them: read before it takes the terminal.
    ASSERT_EQ(::tcgetattr(master, &before), 0);
    std::string out;
    drain(master, out, 600);
    // Sweeps of the mouse across the window and back (SGR motion reports,
    // a quarter of a second each way), then a key.
    for (int sweep = 0; sweep < 6; ++sweep) {
        for (int i = 0; i <= 12; ++i) {
            int col = sweep % 2 == 0 ? 1 + i * 6 : 79 - i * 6;
            std::string report = "\x1b[<35;" + std::to_string(col) + ";12M";
            ASSERT_EQ(::write(master, report.data(), report.size()),
                      static_cast<ssize_t>(report.size()));
            drain(master, out, 20);
        }
    }
    drain(master, out, 300);
    ASSERT_EQ(::write(master, "q", 1), 1);
    drain(master, out, 1500);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    drain(master, out, 50);
    termios after{};
    bool have_after = ::tcgetattr(master, &after) == 0;
    ::close(master);

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("\x1b[?1003h"), std::string::npos);  // mouse reporting on
    EXPECT_NE(out.find("\x1b[?1003l"), std::string::npos);  // and off again
    EXPECT_NE(out.find(";O;)"), std::string::npos) << "the sweeps reach the top face";
    EXPECT_NE(out.find("warbloom : Your mouse wants to sing ! ver.1.10"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);  // the cursor shown again
    if (have_after) {
        EXPECT_TRUE(same_modes(before, after));
    }
}

}  // namespace
