// Input traces: the format read line by line, every event replayed at its
// exact tick, the time limit, and traces written as the machine takes the
// events.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "front/input/input.h"
#include "front/input/trace.h"
#include "front/options.h"
#include "system/host/machine.h"
#include "tests/support.h"

namespace {

using front::TraceEvent;
using Kind = TraceEvent::Kind;

constexpr uint64_t kSecond = 1000000000;

TraceEvent event(int line, uint64_t ns, Kind kind) {
    TraceEvent e;
    e.line = line;
    e.time_ns = ns;
    e.kind = kind;
    return e;
}
TraceEvent move(int line, uint64_t ns, int dx, int dy) {
    TraceEvent e = event(line, ns, Kind::move);
    e.dx = dx;
    e.dy = dy;
    return e;
}
TraceEvent buttons(int line, uint64_t ns, bool left, bool right) {
    TraceEvent e = event(line, ns, Kind::buttons);
    e.left = left;
    e.right = right;
    return e;
}
TraceEvent key(int line, uint64_t ns, uint8_t k) {
    TraceEvent e = event(line, ns, Kind::key);
    e.key = k;
    return e;
}

TEST(TraceFormat, reads_each_event_with_its_time_and_line) {
    const std::string text =
        "# a session\n"
        "\n"
        "0 move 3 -4\n"
        "0.5\tbuttons L   # held\n"
        "0.500 buttons LR\r\n"
        "  1.25  buttons   R\n"
        "2 buttons -\n"
        "2.000000001 key q\n"
        "3 key #  # the hash key, then a comment\n"
        "3 key 0x0D\n"
        "3 key 0xff\n"
        "4 move -32768 +32767";  // no line end at the end
    const std::vector<TraceEvent> expected = {
        move(3, 0, 3, -4),
        buttons(4, kSecond / 2, true, false),
        buttons(5, kSecond / 2, true, true),
        buttons(6, kSecond + kSecond / 4, false, true),
        buttons(7, 2 * kSecond, false, false),
        key(8, 2 * kSecond + 1, 'q'),
        key(9, 3 * kSecond, '#'),
        key(10, 3 * kSecond, 0x0D),
        key(11, 3 * kSecond, 0xFF),
        move(12, 4 * kSecond, -32768, 32767),
    };
    std::vector<TraceEvent> events;
    front::TraceError error;
    ASSERT_TRUE(front::parse_trace(text, events, error)) << error.line << ": " << error.message;
    EXPECT_EQ(events, expected);
}

TEST(TraceFormat, a_bad_line_is_refused_with_its_number_and_what_is_wrong) {
    struct Case {
        std::string line;
        std::string message;
    };
    const Case cases[] = {
        {"x move 1 1", "'x' is not a time in seconds"},
        {"1.2.3 key a", "'1.2.3' is not a time"},
        {"1. key a", "'1.' is not a time"},
        {".5 key a", "'.5' is not a time"},
        {"-1 key a", "'-1' is not a time"},
        {"1.0123456789 key a", "'1.0123456789' is not a time"},
        {"1234567890 key a", "'1234567890' is not a time"},
        {"1", "an event is missing after the time"},
        {"1 jump", "unknown event 'jump' (expected move, buttons or key)"},
        {"1 move 1", "move needs two counts"},
        {"1 move 1 x", "'x' is not a count"},
        {"1 move 40000 0", "'40000' is not a count"},
        {"1 move 1 2 3", "unexpected '3' after the event"},
        {"1 buttons", "buttons needs the buttons held"},
        {"1 buttons M", "'M' is not a set of buttons"},
        {"1 key", "key needs a character or a byte"},
        {"1 key ab", "'ab' is not a key"},
        {"1 key 0x100", "'0x100' is not a key"},
        {"1 key 0xg", "'0xg' is not a key"},
        {"1 key a b", "unexpected 'b' after the event (a comment starts with #)"},
        {"0.5 key a", "time 0.5 comes before 1.0, the time of the event before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Two good lines and a comment first: the bad line is line 4.
        const std::string text = "0 key a\n# comment\n1.0 key b\n" + c.line + "\n2 key c\n";
        std::vector<TraceEvent> events;
        front::TraceError error;
        EXPECT_FALSE(front::parse_trace(text, events, error));
        EXPECT_EQ(error.line, 4);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST(TraceFormat, a_trace_file_names_the_file_and_line_of_its_error) {
    const std::string path = test::temp_path("bad.trace");
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("0 key a\n1 wiggle\n", f);
        std::fclose(f);
    }
    std::vector<TraceEvent> events;
    std::string error;
    EXPECT_FALSE(front::load_trace(path, events, error));
    EXPECT_EQ(error, path + ":2: unknown event 'wiggle' (expected move, buttons or key)");
    std::remove(path.c_str());
    EXPECT_FALSE(front::load_trace(path, events, error));
    EXPECT_NE(error.find("cannot read the input trace"), std::string::npos) << error;
}

TEST(TraceFormat, times_become_the_nearest_tick_of_the_tone_clock) {
    struct Case {
        const char* time;
        uint32_t hz;
        uint64_t tick;
    };
    const Case cases[] = {
        {"1.250", 2457600, 3072000},
        {"1.25", 1996800, 2496000},
        {"0.0000002", 2457600, 0},  // 0.49 of a tick
        {"0.0000003", 2457600, 1},  // 0.74 of a tick
        {"999999999.999999999", 1193180, 1000000000ull * 1193180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        uint64_t ns = 0;
        ASSERT_TRUE(front::parse_seconds(c.time, ns));
        EXPECT_EQ(front::ticks_at(ns, c.hz), c.tick);
    }
}

TEST(InputOptions, the_input_and_the_time_limit_take_their_values) {
    struct Case {
        std::vector<const char*> args;
        front::InputSource input;
        std::string file;
        std::optional<uint64_t> limit;
    };
    using S = front::InputSource;
    const Case cases[] = {
        {{}, S::automatic, "", std::nullopt},
        {{"--input=terminal"}, S::terminal, "", std::nullopt},
        {{"--input", "none"}, S::none, "", std::nullopt},
        {{"--input=my.trace", "--time-limit=2.5"}, S::file, "my.trace", kSecond * 5 / 2},
        {{"--input=a.trace", "--input=none"}, S::none, "", std::nullopt},
        {{"--time-limit", "90"}, S::automatic, "", 90 * kSecond},
    };
    for (const auto& [args, record] : std::vector<std::pair<std::vector<const char*>, std::string>>{
             {{}, ""}, {{"--record=s.trace"}, "s.trace"}, {{"--record", "a", "--record=b"}, "b"}}) {
        std::vector<const char*> argv = {"warbloom"};
        argv.insert(argv.end(), args.begin(), args.end());
        const front::CommandLine line =
            front::parse_command_line(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(line.outcome, front::Outcome::run) << line.message;
        EXPECT_EQ(line.settings.record_file, record);
    }
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"warbloom"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const front::CommandLine line =
            front::parse_command_line(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(line.outcome, front::Outcome::run) << line.message;
        EXPECT_EQ(line.settings.input, c.input);
        EXPECT_EQ(line.settings.input_file, c.file);
        EXPECT_EQ(line.settings.time_limit_ns, c.limit);
    }
    for (const char* bad :
         {"--time-limit=-1", "--time-limit=1e3", "--time-limit=", "--input=", "--record="}) {
        const char* argv[] = {"warbloom", bad};
        const front::CommandLine line = front::parse_command_line(2, argv);
        EXPECT_EQ(line.outcome, front::Outcome::error) << bad;
        EXPECT_NE(line.message.find("invalid value"), std::string::npos) << line.message;
    }
}

class TracePlayer : public test::MachineTest {
protected:
    // The key the DOS keyboard gives next, or -1 when none waits.
    int next_key() {
        SysRegs r{};
        r.ax = 0x0600;
        r.dx = 0x00FF;
        m().dos().dos_service(r);
        return (r.flags & 0x0040) != 0 ? -1 : (r.ax & 0xFF);
    }
    bool left_held() { return (m().board().mouse_interface().read_port_a() & 0x80) == 0; }
    bool right_held() { return (m().board().mouse_interface().read_port_a() & 0x20) == 0; }
};

TEST_F(TracePlayer, each_event_arrives_at_its_exact_tick) {
    m().set_clock_mode(host::ClockMode::kFast);
    std::vector<TraceEvent> events;
    front::TraceError error;
    ASSERT_TRUE(
        front::parse_trace("0.5 move 5 -3\n"
                           "0.5 move 2 0\n"
                           "1.0 buttons LR\n"
                           "1.5 buttons R\n"
                           "2.0 key q\n"
                           "2.0 key 0x0D\n",
                           events, error));
    front::play_trace(events, m());
    const uint64_t hz = m().tone_clock_hz();
    auto& mouse = m().board().mouse_interface();

    m().time().advance_to(hz / 2 - 1);
    EXPECT_EQ(mouse.pending_x(), 0);
    m().time().advance_to(hz / 2);
    EXPECT_EQ(mouse.pending_x(), 7);  // both moves of that time, in one frame's counts
    EXPECT_EQ(mouse.pending_y(), -3);

    m().time().advance_to(hz - 1);
    EXPECT_FALSE(left_held());
    m().time().advance_to(hz);
    EXPECT_TRUE(left_held());
    EXPECT_TRUE(right_held());
    m().time().advance_to(hz * 3 / 2);
    EXPECT_FALSE(left_held());
    EXPECT_TRUE(right_held());

    // At idle, fast mode stops at the keys' tick exactly.
    while (m().dos().keys_waiting() == 0) {
        m().time().idle();
    }
    EXPECT_EQ(m().now(), 2 * hz);
    EXPECT_EQ(next_key(), 'q');  // in the order of the file
    EXPECT_EQ(next_key(), 0x0D);
    EXPECT_EQ(next_key(), -1);
}

TEST_F(TracePlayer, a_trace_read_as_it_plays_comes_ahead_of_host_events_set_after_its_start) {
    m().set_clock_mode(host::ClockMode::kFast);
    const uint64_t hz = m().tone_clock_hz();
    std::string order;
    front::play_trace(std::make_shared<const std::string>("0.5 key a\n1 key b\n1 key c\n"), m(),
                      [&order](const TraceEvent& e) { order += static_cast<char>(e.key); });
    // Set after the trace began, at the ticks of its events: as with every
    // event of the trace set at its start, those come first.
    m().at_time(hz / 2, [&order] { order += '1'; });
    m().at_time(hz, [&order] { order += '2'; });
    m().time().advance_to(hz / 2);
    EXPECT_EQ(order, "a1");
    m().time().advance_to(hz);
    EXPECT_EQ(order, "a1bc2");
}

TEST_F(TracePlayer, the_time_limit_types_a_key_and_keeps_one_waiting) {
    m().set_clock_mode(host::ClockMode::kFast);
    front::HostSettings settings;
    settings.input = front::InputSource::none;
    settings.time_limit_ns = kSecond * 3 / 2;
    front::Input input;
    std::string error;
    ASSERT_TRUE(input.start(m(), settings, error)) << error;

    while (m().dos().keys_waiting() == 0) {
        m().time().idle();
    }
    EXPECT_EQ(m().now(), m().tone_clock_hz() * 3 / 2);
    EXPECT_EQ(next_key(), front::Input::kEndKey);
    // The program empties the buffer before its loop: the next idle types
    // the key again.
    m().time().idle();
    EXPECT_EQ(next_key(), front::Input::kEndKey);
    input.finish();
    EXPECT_EQ(input.end_signal(), 0);
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

constexpr host::MachineKind kKinds[] = {host::MachineKind::kPc98, host::MachineKind::kPc98_8MHz,
                                        host::MachineKind::kDosV};

TEST(TraceWriter, a_written_time_is_read_back_as_the_same_tick_on_every_machine_kind) {
    for (host::MachineKind kind : kKinds) {
        const uint32_t hz = host::tone_clock_of(kind);
        SCOPED_TRACE(host::kind_name(kind));
        std::vector<uint64_t> ticks = {hz / 2,
                                       hz - 1,
                                       hz,
                                       hz + 1,
                                       uint64_t{hz} * 7 / 13,
                                       123456789,
                                       uint64_t{hz} * 999999999 + hz - 1};
        for (uint64_t t = 0; t < 3000; ++t) {
            ticks.push_back(t);
            ticks.push_back(uint64_t{hz} * 86400 + t);  // a day in: the same decimals
        }
        for (uint64_t tick : ticks) {
            const std::string text = front::seconds_text(tick, hz);
            uint64_t ns = 0;
            ASSERT_TRUE(front::parse_seconds(text, ns)) << text;
            ASSERT_EQ(front::ticks_at(ns, hz), tick) << text;
            const size_t decimals = text.size() - text.find('.') - 1;
            ASSERT_GE(decimals, 3u) << text;
        }
    }
    EXPECT_EQ(front::seconds_text(2457600 / 2, 2457600), "0.500");
    EXPECT_EQ(front::seconds_text(1193180 * 3, 1193180), "3.000");
    EXPECT_EQ(front::seconds_text(1, 1996800), "0.0000005");  // 500.8 ns
}

TEST(TraceWriter, writes_each_event_as_it_comes_in_lines_the_parser_reads_back) {
    const std::string path = test::temp_path("written.trace");
    const uint32_t hz = host::tone_clock_of(host::MachineKind::kDosV);
    struct Case {
        TraceEvent event;
        uint64_t tick;
        std::string line;
    };
    const Case cases[] = {
        {move(0, 0, -3, 127), 0, "0.000 move -3 127"},
        {buttons(0, 0, true, false), hz / 4, "0.250 buttons L"},
        {buttons(0, 0, false, true), hz / 4, "0.250 buttons R"},
        {buttons(0, 0, true, true), hz, "1.000 buttons LR"},
        {buttons(0, 0, false, false), hz + 1, "1.0000008 buttons -"},
        {key(0, 0, 'q'), 2 * hz, "2.000 key q"},
        {key(0, 0, '#'), 2 * hz, "2.000 key #"},
        {key(0, 0, ' '), 2 * hz, "2.000 key 0x20"},
        {key(0, 0, 0x0D), 2 * hz, "2.000 key 0x0D"},
        {key(0, 0, 0x00), 2 * hz, "2.000 key 0x00"},
        {key(0, 0, 0x7F), 2 * hz, "2.000 key 0x7F"},
        {key(0, 0, 0xE0), 3 * hz, "3.000 key 0xE0"},
    };
    front::TraceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, host::MachineKind::kDosV, error)) << error;
    std::string lines;
    for (const Case& c : cases) {
        writer.write(c.event, c.tick);
        lines += c.line + "\n";
        // In the file already, before it is closed: a killed session keeps it.
        const std::string text = slurp(path);
        ASSERT_TRUE(text.ends_with(lines)) << text;
        ASSERT_TRUE(text.starts_with("# warbloom input trace, recorded on --machine=dosv\n"));
    }
    writer.close();
    std::vector<TraceEvent> events;
    ASSERT_TRUE(front::load_trace(path, events, error)) << error;
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i) {
        TraceEvent want = cases[i].event;
        want.line = events[i].line;
        want.time_ns = events[i].time_ns;
        EXPECT_EQ(events[i], want) << cases[i].line;
        EXPECT_EQ(front::ticks_at(events[i].time_ns, hz), cases[i].tick) << cases[i].line;
    }
    std::remove(path.c_str());
    EXPECT_FALSE(
        writer.open(test::temp_path("no/such/dir.trace"), host::MachineKind::kPc98, error));
    EXPECT_NE(error.find("cannot write the input trace to '"), std::string::npos) << error;
}

TEST(TraceWriter, the_sample_session_is_a_recorded_trace_that_ends_with_a_key) {
    std::vector<TraceEvent> events;
    std::string error;
    ASSERT_TRUE(
        front::load_trace(std::string(WARBLOOM_ASSETS) + "/../docs/session.trace", events, error))
        << error;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::key);
    // Written by the writer: each time is the text of its own tick.
    const uint32_t hz = host::tone_clock_of(host::MachineKind::kPc98);
    for (const TraceEvent& e : events) {
        uint64_t ns = 0;
        ASSERT_TRUE(
            front::parse_seconds(front::seconds_text(front::ticks_at(e.time_ns, hz), hz), ns));
        EXPECT_EQ(ns, e.time_ns) << "line " << e.line;
    }
}

class Recording : public test::MachineTest {
protected:
    void TearDown() override {
        std::remove(in_.c_str());
        std::remove(out_.c_str());
        test::MachineTest::TearDown();
    }
    const std::string in_ = test::temp_path("in.trace");
    const std::string out_ = test::temp_path("out.trace");
};

TEST_F(Recording, a_replayed_trace_and_the_time_limit_key_are_recorded_at_their_ticks) {
    m().set_clock_mode(host::ClockMode::kFast);
    {
        std::ofstream f(in_);
        f << "0.25 move 5 -3\n0.5 buttons L\n0.75 buttons -\n1.0000004 key q\n";
    }
    front::HostSettings settings;
    settings.input = front::InputSource::file;
    settings.input_file = in_;
    settings.record_file = out_;
    settings.time_limit_ns = 2 * kSecond;
    front::Input input;
    std::string error;
    ASSERT_TRUE(input.start(m(), settings, error)) << error;
    while (m().now() < 2 * m().tone_clock_hz()) {
        m().time().idle();
    }
    input.finish();
    std::vector<TraceEvent> in, out;
    ASSERT_TRUE(front::load_trace(in_, in, error)) << error;
    ASSERT_TRUE(front::load_trace(out_, out, error)) << error;
    in.push_back(key(0, 2 * kSecond, front::Input::kEndKey));
    ASSERT_EQ(out.size(), in.size()) << slurp(out_);
    const uint32_t hz = m().tone_clock_hz();
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(front::ticks_at(out[i].time_ns, hz), front::ticks_at(in[i].time_ns, hz)) << i;
        out[i].time_ns = in[i].time_ns;
        out[i].line = in[i].line;
        EXPECT_EQ(out[i], in[i]) << i;
    }
}

TEST_F(Recording, a_record_that_cannot_be_written_stops_the_start) {
    front::HostSettings settings;
    settings.input = front::InputSource::none;
    settings.record_file = test::temp_path("no/such/dir.trace");
    front::Input input;
    std::string error;
    EXPECT_FALSE(input.start(m(), settings, error));
    EXPECT_EQ(error, "cannot write the input trace to '" + settings.record_file +
                         "': No such file or directory");
}

// The terminal's motion and keys reach the machine at its next frame, and
// are recorded there: the tick at which the program reads them.
class RecordingTerminal : public test::MachineTest,
                          public ::testing::WithParamInterface<host::MachineKind> {};

TEST_P(RecordingTerminal, terminal_input_reaches_the_machine_and_the_record_at_a_frame) {
    remake(GetParam());
    host::Machine& machine = m();
    machine.set_clock_mode(host::ClockMode::kFast);
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const std::string out = test::temp_path("terminal.trace");
    front::HostSettings settings;
    settings.input = front::InputSource::terminal;
    settings.record_file = out;
    front::Input input;
    std::string error;
    ASSERT_TRUE(input.start(machine, settings, error, slave)) << error;
    machine.time().advance_to(machine.tone_clock_hz() / 100 + 1234);  // between two frames
    // The answers to the terminal's queries, a motion report and a key.
    const std::string typed = "\x1b[?64;1;22c\x1b[<35;10;10M\x1b[<35;20;10Mq";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (machine.dos().keys_waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
        machine.time().idle();
    }
    ASSERT_EQ(machine.dos().keys_waiting(), 1u);
    // Now is a frame's tick: the display's vertical sync, or on DOS/V the
    // timer's edge.
    const uint64_t now = machine.now();
    if (host::is_pc98(GetParam())) {
        const host::Clockwork clock(machine.tone_clock_hz());
        EXPECT_EQ(clock.tick_of(host::VerticalSync::kFrames, machine.board().frames()), now);
    } else {
        EXPECT_EQ(machine.board().pit().next_rising_edge(0, now - 1), now);
    }
    input.finish();
    ::close(slave);
    ::close(master);
    std::vector<TraceEvent> events;
    ASSERT_TRUE(front::load_trace(out, events, error)) << error;
    ASSERT_EQ(events.size(), 2u) << slurp(out);
    const uint32_t hz = machine.tone_clock_hz();
    EXPECT_EQ(events[0].kind, Kind::move);
    EXPECT_EQ(events[0].dx, 80);  // 10 of 80 columns: 80 of 640 counts
    EXPECT_EQ(front::ticks_at(events[0].time_ns, hz), now);
    EXPECT_EQ(events[1], key(events[1].line, events[0].time_ns, 'q'));
    std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(EachMachine, RecordingTerminal, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<host::MachineKind>& c) {
                             std::string name = host::kind_name(c.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
