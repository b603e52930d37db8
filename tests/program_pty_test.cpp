// The Linux program in real time in a pseudo-terminal, as a person plays
// it: mouse reports and a key typed into the terminal, the faces and the
// closing lines on it, and the terminal's modes as they were; a session
// recorded there replays in fast mode to the same console bytes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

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

// Writes `bytes` to the terminal, then reads what comes back for `ms`.
void send(int fd, const std::string& bytes, std::string& out, int ms) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    drain(fd, out, ms);
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Starts the program in real time on an 80 x 25 pseudo-terminal with
// `options`; its pid, and the terminal's side in `master`.
pid_t start_in_terminal(const std::vector<std::string>& options, int& master) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        std::vector<const char*> argv = {WARBLOOM_EXE};
        for (const std::string& o : options) {
            argv.push_back(o.c_str());
        }
        argv.push_back(nullptr);
        ::execv(WARBLOOM_EXE, const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    return pid;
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
    const termios before = test::fresh_terminal_modes();  // as the program finds them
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
        EXPECT_TRUE(test::same_terminal_modes(before, after));
    }
}

// A live session with --record: motion across the window, the right
// button held for some steps and the left for one, then a key; the trace
// replayed in fast mode gives the console's bytes again, on every kind of
// machine (each with its own tone clock and its own frames).
class RecordedSession : public ::testing::TestWithParam<const char*> {};

// Plays the session; the trace recorded and the console's bytes.
void play_recorded(const std::string& kind, const std::string& trace, const std::string& live) {
    int master = -1;
    pid_t pid = start_in_terminal({"--machine=" + kind, "--audio=none", "--input=terminal",
                                   "--time-limit=20", "--console=" + live, "--record=" + trace},
                                  master);
    ASSERT_GE(pid, 0);
    std::string out;
    drain(master, out, 400);
    for (int sweep = 0; sweep < 4; ++sweep) {
        for (int i = 0; i <= 12; ++i) {
            int col = sweep % 2 == 0 ? 1 + i * 6 : 79 - i * 6;
            int row = 4 + (i * 7 + sweep * 5) % 18;
            send(master, "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M", out,
                 15);
        }
        if (sweep == 1) {
            send(master, "\x1b[<2;40;12M", out, 400);  // the right button: longer steps
            send(master, "\x1b[<2;40;12m", out, 30);
        }
    }
    send(master, "\x1b[<0;30;10M", out, 100);  // the left button: a step shorter
    send(master, "\x1b[<0;30;10m", out, 200);
    send(master, "q", out, 1000);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
}

TEST_P(RecordedSession, replays_in_fast_mode_to_the_same_console_bytes) {
    const std::string kind = GetParam();
    const std::string base = test::temp_path("recorded-" + kind);
    const std::string trace = base + ".trace";
    const std::string live = base + ".live.bin";
    const std::string replayed = base + ".replay.bin";
    // A session through which the host kept the process from running for
    // longer than a frame says so in its record, and may replay otherwise:
    // it is played again, a few times at most.
    std::string recorded;
    bool late = true;
    for (int attempt = 0; attempt < 4 && late; ++attempt) {
        play_recorded(kind, trace, live);
        if (HasFatalFailure()) {
            return;
        }
        recorded = slurp(trace);
        late = recorded.find("the host was late") != std::string::npos;
    }
    if (late) {
        GTEST_SKIP() << "the host was late in every session: too busy to play one in real time";
    }
    for (const char* event :
         {" move ", " buttons R\n", " buttons L\n", " buttons -\n", " key q\n"}) {
        EXPECT_NE(recorded.find(event), std::string::npos) << event << " in\n" << recorded;
    }
    const std::string command = std::string(WARBLOOM_EXE) + " --machine=" + kind +
                                " --clock=fast --audio=none --input=" + trace +
                                " --console=" + replayed + " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string faces = slurp(live);
    EXPECT_NE(faces.find(";O;)"), std::string::npos) << "the sweeps reach the top face";
    EXPECT_EQ(slurp(replayed), faces) << recorded;
    if (!HasFailure()) {
        for (const std::string& file : {trace, live, replayed}) {
            std::remove(file.c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachMachine, RecordedSession,
                         ::testing::Values("pc98", "pc98-8mhz", "dosv"));

}  // namespace
