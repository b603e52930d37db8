// The terminal as the machine's keyboard and mouse: the parser of keys and
// mouse reports, the terminal in raw mode on a pseudo-terminal and put back
// exactly, the real-time wait that a motion ends, and the signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "front/display/terminal.h"
#include "front/input/input.h"
#include "front/input/machine_input.h"
#include "front/input/term_input.h"
#include "system/host/machine.h"
#include "tests/support.h"

namespace {

using front::TermInput;
using front::WindowSize;

// Every key waiting in the DOS keyboard buffer, taken out.
std::string keys(host::Machine& m) {
    std::string out;
    for (;;) {
        SysRegs r{};
        r.ax = 0x0600;
        r.dx = 0x00FF;
        m.dos().dos_service(r);
        if ((r.flags & 0x0040) != 0) {
            return out;
        }
        out += static_cast<char>(r.ax & 0xFF);
    }
}

struct Buttons {
    bool left, right;
    bool operator==(const Buttons&) const = default;
};
Buttons held(host::Machine& m) {
    const uint8_t a = m.board().mouse_interface().read_port_a();
    return {(a & 0x80) == 0, (a & 0x20) == 0};
}

// An SGR mouse report.
std::string sgr(int code, int x, int y, bool release = false) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x) + ";" + std::to_string(y) +
           (release ? "m" : "M");
}

// What a stream does to a fresh machine: the counts, the buttons, the keys.
struct Outcome {
    int x, y;
    Buttons buttons;
    std::string keys;
    bool operator==(const Outcome&) const = default;
};
Outcome feed_in_pieces(const std::string& stream, const std::vector<size_t>& cuts) {
    host::Machine m(host::MachineKind::kPc98);
    TermInput in(m);
    in.set_window(WindowSize{80, 25, 0, 0});
    size_t from = 0;
    for (size_t cut : cuts) {
        in.feed(std::string_view(stream).substr(from, cut - from));
        from = cut;
    }
    in.feed(std::string_view(stream).substr(from));
    return {m.board().mouse_interface().pending_x(), m.board().mouse_interface().pending_y(),
            held(m), keys(m)};
}

TEST(TerminalInput, a_stream_reads_the_same_in_any_pieces) {
    const std::string stream = "q" + sgr(35, 10, 10) + sgr(0, 12, 11) + sgr(32, 15, 13) + "\r" +
                               sgr(0, 15, 13, true) + "\x1b[A" + sgr(2, 15, 13) + "\x03";
    const Outcome whole = feed_in_pieces(stream, {});
    EXPECT_EQ(whole, (Outcome{40, 48, {false, true}, "q\r\x0b\x03"}));
    std::vector<size_t> every_byte;
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(feed_in_pieces(stream, {cut}), whole);
        every_byte.push_back(cut);
    }
    EXPECT_EQ(feed_in_pieces(stream, every_byte), whole);
}

TEST(TerminalInput, buttons_follow_presses_releases_and_motion_reports) {
    struct Step {
        std::string report;
        Buttons after;
    };
    auto x10 = [](int code) { return std::string("\x1b[M") + char(32 + code) + "%%"; };
    const Step steps[] = {
        {sgr(0, 5, 5), {true, false}},        // left pressed
        {sgr(2, 5, 5), {true, true}},         // right pressed
        {sgr(0, 5, 5, true), {false, true}},  // left released
        {sgr(34, 6, 5), {false, true}},       // moved with the right held
        {sgr(35, 7, 5), {false, false}},      // moved with none held: a release was missed
        {sgr(32, 7, 6), {true, false}},       // moved with the left held: a press was missed
        {sgr(1, 7, 6), {true, false}},        // the middle button plays no part
        {sgr(64, 7, 6), {true, false}},       // nor the wheel
        {sgr(34, 7, 6), {false, true}},       // the right named first: the left is up
        {x10(0), {true, true}},               // the older reports: pressed,
        {x10(3), {false, false}},             // and released, every button
    };
    host::Machine m(host::MachineKind::kPc98);
    TermInput in(m);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.report.substr(1));
        in.feed(s.report);
        EXPECT_EQ(held(m), s.after);
    }
    EXPECT_EQ(keys(m), "");
}

TEST(TerminalInput, motion_is_scaled_from_the_window_to_the_screen) {
    struct Case {
        const char* what;
        WindowSize window;
        std::string answer;  // what the terminal says about pixel reports
        std::vector<std::pair<int, int>> positions;
        int x, y;
    };
    const Case cases[] = {
        {"cells: 8 and 16 counts a cell", {80, 25, 640, 400}, "", {{10, 10}, {20, 15}}, 80, 80},
        {"left and up", {80, 25, 0, 0}, "", {{20, 15}, {10, 10}}, -80, -80},
        {"fractions carried",
         {100, 40, 0, 0},
         "",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}},
         32,
         50},
        {"pixels", {80, 25, 1280, 800}, "\x1b[?1016;1$y", {{100, 100}, {228, 164}}, 64, 32},
        {"pixels refused", {80, 25, 1280, 800}, "\x1b[?1016;0$y", {{10, 10}, {20, 15}}, 80, 80},
        {"a jump saturates the counters right", {80, 25, 0, 0}, "", {{1, 1}, {80, 25}}, 127, 127},
        {"a jump saturates the counters left", {80, 25, 0, 0}, "", {{80, 25}, {1, 1}}, -128, -128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::Machine m(host::MachineKind::kPc98);
        TermInput in(m);
        in.set_window(c.window);
        in.feed(c.answer + "\x1b[?62;22c");
        for (auto [x, y] : c.positions) {
            in.feed(sgr(35, x, y));
        }
        EXPECT_EQ(in.device_answers(), 1);
        EXPECT_EQ(m.board().mouse_interface().pending_x(), c.x);
        EXPECT_EQ(m.board().mouse_interface().pending_y(), c.y);
        EXPECT_EQ(keys(m), "");
    }
}

TEST(TerminalInput, a_jump_is_counted_whole_and_the_machine_keeps_its_own_limits) {
    // On DOS/V the program takes a count's range from the driver a frame and
    // leaves the rest for the next: a jump cut short would be motion lost.
    host::Machine m(host::MachineKind::kDosV);
    TermInput in(m);
    in.set_window(WindowSize{80, 25, 0, 0});
    std::vector<front::TraceEvent> events;
    in.set_sink([&events](const front::TraceEvent& e) { events.push_back(e); });
    in.feed(sgr(35, 1, 1) + sgr(35, 80, 25) + sgr(35, 1, 1));
    EXPECT_EQ(events, (std::vector{front::TraceEvent::moved(632, 384),
                                   front::TraceEvent::moved(-632, -384)}));
}

TEST(TerminalInput, keys_become_the_machines_keys) {
    struct Case {
        host::MachineKind kind;
        std::string typed;
        std::string dos;
    };
    using K = host::MachineKind;
    const Case cases[] = {
        {K::kPc98, "a1 ~Z", "a1 ~Z"},
        {K::kPc98, "\r\x03\x1a", std::string("\r\x03\x1a")},
        {K::kPc98, "\x7f", "\x08"},
        {K::kPc98, "\x1b[A\x1b[B\x1b[C\x1b[D", "\x0b\x0a\x0c\x08"},
        {K::kPc98, "\x1bOA\x1b[1;5D", "\x0b\x08"},
        {K::kDosV, "\x1b[A\x1bOD", std::string("\0\x48\0\x4b", 4)},
        {K::kPc98, "\x1b[15~\x1b[?62;22c", ""},  // a function key, an answer: no keys
        {K::kPc98, "\x1bx", "\x1bx"},            // Escape, then a key (Alt-x)
        {K::kPc98, "\x1b\x1b[C", "\x1b\x0c"},
        {K::kPc98, "\x1b[" + std::string(40, '1') + "Az", "z"},  // too long: skipped
        {K::kPc98, "\x1b[1\x03", "\x03"},                        // not a sequence after all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 8));
        host::Machine m(c.kind);
        TermInput in(m);
        in.feed(c.typed);
        EXPECT_FALSE(in.escape_pending());
        EXPECT_EQ(keys(m), c.dos);
    }
}

TEST(TerminalInput, a_lone_escape_is_the_escape_key_once_nothing_followed) {
    host::Machine m(host::MachineKind::kPc98);
    TermInput in(m);
    in.feed("\x1b");
    EXPECT_TRUE(in.escape_pending());
    EXPECT_EQ(m.dos().keys_waiting(), 0u);
    in.expire_escape();
    EXPECT_FALSE(in.escape_pending());
    EXPECT_EQ(keys(m), "\x1b");
}

// On a pseudo-terminal

class PseudoTerminal : public test::MachineTest {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        // Modes of its own, so that putting them back is not putting back
        // the defaults.
        ASSERT_EQ(::tcgetattr(slave_, &found_), 0);
        found_.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
        found_.c_cc[VTIME] = 7;
        ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &found_), 0);
        ASSERT_EQ(::tcgetattr(slave_, &found_), 0);
    }
    void TearDown() override {
        ::close(slave_);
        ::close(master_);
        test::MachineTest::TearDown();
    }

    void set_window(WindowSize w) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(w.cols);
        ws.ws_row = static_cast<unsigned short>(w.rows);
        ws.ws_xpixel = static_cast<unsigned short>(w.xpixels);
        ws.ws_ypixel = static_cast<unsigned short>(w.ypixels);
        ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &ws), 0);
    }

    // Writes `bytes` as the terminal would send them, and has `source` read
    // all of them.
    void send(front::TerminalSource& source, const std::string& bytes, int64_t now_ns = 0) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        size_t read = 0;
        while (read < bytes.size()) {
            pollfd p{slave_, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 10000), 1) << "the terminal's bytes did not arrive";
            read += source.poll(now_ns);
        }
    }

    // What the program wrote to the terminal, read until it holds `wanted`.
    std::string written_until(std::string_view wanted) {
        std::string out;
        while (out.find(wanted) == std::string::npos) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1) {
                break;
            }
            char buf[256];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    bool modes_as_found() {
        termios now;
        EXPECT_EQ(::tcgetattr(slave_, &now), 0);
        return now.c_iflag == found_.c_iflag && now.c_oflag == found_.c_oflag &&
               now.c_cflag == found_.c_cflag && now.c_lflag == found_.c_lflag &&
               std::memcmp(now.c_cc, found_.c_cc, sizeof now.c_cc) == 0 &&
               cfgetispeed(&now) == cfgetispeed(&found_) &&
               cfgetospeed(&now) == cfgetospeed(&found_);
    }

    int master_ = -1;
    int slave_ = -1;
    termios found_{};
};

TEST_F(PseudoTerminal, reports_and_keys_reach_the_machine_and_the_modes_come_back) {
    set_window({100, 40, 0, 0});
    {
        front::TerminalSource source(m());
        std::string error;
        ASSERT_TRUE(source.start(slave_, error)) << error;
        EXPECT_EQ(written_until(front::Terminal::kMouseOn), front::Terminal::kMouseOn);

        termios raw;
        ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_EQ(raw.c_oflag, found_.c_oflag);

        send(source, sgr(35, 11, 21) + sgr(0, 21, 21) + sgr(32, 21, 26) + "q\r\x03");
        EXPECT_EQ(m().board().mouse_interface().pending_x(), 64);  // 10 of 100 columns
        EXPECT_EQ(m().board().mouse_interface().pending_y(), 50);  // 5 of 40 rows
        EXPECT_EQ(held(m()), (Buttons{true, false}));
        send(source, sgr(0, 21, 26, true));
        EXPECT_EQ(held(m()), (Buttons{false, false}));
        EXPECT_EQ(keys(m()), "q\r\x03");

        // Escape on its own, and nothing after it for the wait.
        const int64_t t = 1000;
        send(source, "\x1b", t);
        EXPECT_EQ(source.poll(t + front::TerminalSource::kEscapeWaitNs - 1), 0u);
        EXPECT_EQ(m().dos().keys_waiting(), 0u);
        source.poll(t + front::TerminalSource::kEscapeWaitNs);
        EXPECT_EQ(keys(m()), "\x1b");

        source.finish();
        EXPECT_TRUE(modes_as_found());
        EXPECT_NE(written_until(front::Terminal::kRestore).find(front::Terminal::kRestore),
                  std::string::npos);
    }
    EXPECT_TRUE(modes_as_found());
}

TEST_F(PseudoTerminal, a_terminal_that_gives_its_pixels_is_asked_for_pixel_reports) {
    set_window({80, 25, 1280, 800});
    front::TerminalSource source(m());
    std::string error;
    ASSERT_TRUE(source.start(slave_, error)) << error;
    const std::string on =
        std::string(front::Terminal::kMouseOn) + std::string(front::Terminal::kPixelsOn);
    EXPECT_EQ(written_until(on), on);
    send(source, "\x1b[?1016;1$y\x1b[?64;1;22c" + sgr(35, 100, 100) + sgr(35, 228, 164));
    EXPECT_TRUE(source.parser().pixel_reports());
    EXPECT_EQ(m().board().mouse_interface().pending_x(), 64);  // 128 of 1280 pixels
    EXPECT_EQ(m().board().mouse_interface().pending_y(), 32);  // 64 of 800
    source.finish();                                           // the answers are in: no wait
    EXPECT_TRUE(modes_as_found());
}

TEST_F(PseudoTerminal, a_crash_puts_the_terminal_back_before_the_process_dies) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            front::HostSettings settings;
            settings.input = front::InputSource::terminal;
            front::Input input;
            std::string error;
            if (input.start(m(), settings, error, slave_)) {
                std::abort();
            }
        },
        "");
    EXPECT_TRUE(modes_as_found());
    EXPECT_NE(written_until(front::Terminal::kRestore).find(front::Terminal::kRestore),
              std::string::npos);
}

// The real-time wait

// In real time the wait for the wall clock ends as soon as the terminal has
// something to read, and the idle point after it reads it (however soon it
// comes after the last read): the motion then reaches the machine at its
// next frame.
TEST_F(PseudoTerminal, a_motion_written_during_a_long_wait_ends_it_and_is_read_at_the_next_idle) {
    set_window({80, 25, 0, 0});
    m().set_clock_mode(host::ClockMode::kRealTime);
    front::HostSettings settings;
    settings.input = front::InputSource::terminal;
    front::Input input;
    std::string error;
    ASSERT_TRUE(input.start(m(), settings, error, slave_)) << error;
    // The machine's own waits take no time here, so that the idle points
    // come as close together as the host allows.
    m().time().set_wait_hook({[](void*, int64_t) { return false; }, nullptr});
    m().time().idle();  // the clock started, the terminal read
    // The answer to the terminal's last query (so that nothing is waited for
    // at the end), and a motion of 10 columns.
    const std::string typed = "\x1b[?64;1;22c" + sgr(35, 10, 10) + sgr(35, 20, 10);
    std::thread user([this, &typed] {
        EXPECT_EQ(::write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    });
    const bool cut_short = input.wait(int64_t{60} * 1000000000);
    user.join();
    EXPECT_TRUE(cut_short);
    m().time().idle();
    m().time().advance_to(front::next_frame_tick(m()));
    EXPECT_EQ(m().board().mouse_interface().pending_x(), 80);  // 10 of 80 columns
    input.finish();
}

// A real-time wait that input cuts short passes no machine time (the idle
// point after it reads the input, and time goes on with the wall clock from
// there); one that runs its course reaches the event it waited for.
class RealTimeWait : public test::MachineTest {};

TEST_F(RealTimeWait, one_cut_short_passes_no_machine_time_and_a_full_one_reaches_the_event) {
    struct Waits {
        bool cut_short;
        int calls = 0;
    };
    for (const bool cut_short : {true, false}) {
        SCOPED_TRACE(cut_short ? "cut short" : "in full");
        Waits waits{cut_short};
        const auto waited = [](void* w, int64_t) {
            auto* kept = static_cast<Waits*>(w);
            ++kept->calls;
            return kept->cut_short;
        };
        // An event 12 ms ahead, to be waited for (unless the host takes that
        // long to get to the wait: then again).
        uint64_t start = 0, event = 0;
        for (int tries = 0; tries < 10 && waits.calls == 0; ++tries) {
            remake(host::MachineKind::kPc98);
            m().set_clock_mode(host::ClockMode::kRealTime);
            m().time().set_wait_hook({waited, &waits});
            start = m().now();
            m().at_time(start + m().tone_clock_hz() * 12 / 1000, [] {});
            event = m().time().next_event();
            m().time().idle();
        }
        if (waits.calls == 0) {
            GTEST_SKIP() << "the host was too late for every wait";
        }
        EXPECT_EQ(m().now(), cut_short ? start : event);
    }
}

// With a wake grid on a clock of its own (a sound device's), a wait ends
// on the grid, the wake's hook is called once time reaches each point of it
// (where the sound is rendered) and idle returns at the machine's own
// events only.
TEST_F(RealTimeWait, with_a_wake_grid_waits_end_on_it_and_idle_returns_at_events) {
    struct Clock {
        int64_t ns = 0;
        std::vector<int64_t> woke;
        host::Machine* machine = nullptr;
        std::vector<uint64_t> wakes;
    } clock;
    clock.machine = &m();
    m().set_clock_mode(host::ClockMode::kRealTime);
    m().time().set_wall_clock({[](void* c) { return static_cast<Clock*>(c)->ns; }, &clock});
    m().time().set_wait_hook({[](void* c, int64_t ns) {
                                  auto* kept = static_cast<Clock*>(c);
                                  kept->ns += ns;
                                  kept->woke.push_back(kept->ns);
                                  return false;
                              },
                              &clock});
    constexpr int64_t kOrigin = 4000000, kPeriod = 5000000;
    m().time().set_wake_grid(kOrigin, kPeriod,
                             host::Hook{[](void* c) {
                                            auto* kept = static_cast<Clock*>(c);
                                            kept->wakes.push_back(kept->machine->now());
                                        },
                                        &clock});
    const uint64_t hz = m().tone_clock_hz();
    const uint64_t start = m().now();
    bool ran = false;
    const uint64_t event = start + hz * 47 / 1000;  // 47 ms ahead, between two points
    m().at_time(event, [&] { ran = true; });
    while (!ran) {
        const uint64_t next = m().time().next_event();
        m().time().idle();
        EXPECT_EQ(m().now(), next);  // an event's time, never a wake's
    }
    EXPECT_EQ(m().now(), event);
    // On the grid, within the tick that the machine's time is counted in.
    const auto off_grid = [&](int64_t ns) {
        return std::llabs((ns - kOrigin + kPeriod / 2) % kPeriod - kPeriod / 2);
    };
    ASSERT_FALSE(clock.woke.empty());
    for (const int64_t woke : clock.woke) {
        EXPECT_LT(off_grid(woke), 1000) << woke;
    }
    EXPECT_LT(std::llabs(clock.woke.back() - 49000000), 1000);  // the first point after the event
    // The hook at each point up to the event (4 to 44 ms), at the point's tick.
    ASSERT_EQ(clock.wakes.size(), 9u);
    for (size_t k = 0; k < clock.wakes.size(); ++k) {
        const int64_t at = kOrigin + static_cast<int64_t>(k) * kPeriod;
        EXPECT_LT(std::llabs(static_cast<int64_t>((clock.wakes[k] - start) * 1000000000 / hz) - at),
                  1000)
            << k;
    }
    // Time that passes a wake outside idle (the program's own work) has the
    // hook called as it passes, once.
    const uint64_t worked = start + hz * 52 / 1000;
    m().time().advance_to(worked);
    ASSERT_EQ(clock.wakes.size(), 10u);
    EXPECT_EQ(clock.wakes.back(), worked);
    m().time().advance_to(worked + hz / 1000);
    EXPECT_EQ(clock.wakes.size(), 10u);
    m().time().set_wake_grid(0, 0);
    m().time().set_wall_clock({});
}

// A clock that stands while the machine sleeps for a wake (a sound device
// that found its queue short) is slept for again: the machine's time never
// runs ahead of it to the wake.
TEST_F(RealTimeWait, a_wake_is_slept_for_again_while_the_clock_stands) {
    struct Clock {
        int64_t ns = 0;
        int waits = 0;
        std::vector<int64_t> woke_at;  // the clock at each wake's hook
    } clock;
    m().set_clock_mode(host::ClockMode::kRealTime);
    m().time().set_wall_clock({[](void* c) { return static_cast<Clock*>(c)->ns; }, &clock});
    m().time().set_wait_hook({[](void* c, int64_t ns) {
                                  auto* kept = static_cast<Clock*>(c);
                                  kept->ns +=
                                      ++kept->waits == 1 ? ns / 2 : ns;  // stands half the first
                                  return false;
                              },
                              &clock});
    m().time().set_wake_grid(4000000, 5000000,
                             host::Hook{[](void* c) {
                                            auto* kept = static_cast<Clock*>(c);
                                            kept->woke_at.push_back(kept->ns);
                                        },
                                        &clock});
    const uint64_t start = m().now();
    bool ran = false;
    m().at_time(start + m().tone_clock_hz() * 6 / 1000, [&] { ran = true; });
    while (!ran) {
        m().time().idle();
    }
    ASSERT_EQ(clock.woke_at.size(), 1u);
    EXPECT_GE(clock.woke_at[0], 4000000 - 1000);
    EXPECT_GE(clock.waits, 3);  // half, the rest, then on to the event's wake
    m().time().set_wake_grid(0, 0);
    m().time().set_wall_clock({});
}

// Signals

class EndSignal : public test::MachineTest {
protected:
    void SetUp() override {
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGTERM, &dfl, &found_);
        m().set_clock_mode(host::ClockMode::kFast);
        settings_.input = front::InputSource::none;
    }
    void TearDown() override {
        sigaction(SIGTERM, &found_, nullptr);
        test::MachineTest::TearDown();
    }
    struct sigaction found_;
    front::HostSettings settings_;
};

TEST_F(EndSignal, sigterm_types_a_key_at_the_next_idle) {
    front::Input input;
    std::string error;
    ASSERT_TRUE(input.start(m(), settings_, error)) << error;
    ::raise(SIGTERM);
    EXPECT_EQ(m().dos().keys_waiting(), 0u);  // the handler only takes note
    m().time().idle();
    EXPECT_EQ(keys(m()), std::string(1, static_cast<char>(front::Input::kEndKey)));
    input.finish();
    EXPECT_EQ(input.end_signal(), SIGTERM);
    struct sigaction now;
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);  // given back
}

TEST_F(EndSignal, a_second_sigterm_ends_the_process_at_once) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            front::Input input;
            std::string error;
            if (input.start(m(), settings_, error)) {
                ::raise(SIGTERM);
                ::raise(SIGTERM);
            }
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
