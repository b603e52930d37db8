// The input trace parser and player: every event scheduled at its tick of
// the machine's clock.
#include "front/input/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "front/input/machine_input.h"
#include "front/report.h"
#include "system/host/machine.h"

namespace front {
namespace {

constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr size_t kMaxDigits = 9;  // either side of the point

// The words of a line, up to the most an event has room for: its time, its
// name, two arguments and the word after them (a long line of words takes
// no room, and a line no allocation).
constexpr size_t kMostWords = 5;

struct Words {
    std::array<std::string_view, kMostWords> word;
    size_t count = 0;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::string_view operator[](size_t i) const { return word[i]; }
};

Words words(std::string_view line) {
    Words out;
    size_t i = 0;
    while (i < line.size() && out.count < kMostWords) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            out.word[out.count++] = line.substr(start, i - start);
        }
    }
    return out;
}

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A signed whole number of bus-mouse counts.
bool parse_count(std::string_view s, int& out) {
    bool negative = !s.empty() && (s[0] == '-' || s[0] == '+');
    std::string_view digits = negative ? s.substr(1) : s;
    negative = negative && s[0] == '-';
    if (digits.empty() || digits.size() > 5 || !all_digits(digits)) {
        return false;
    }
    int v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
    }
    v = negative ? -v : v;
    if (v < TraceEvent::kLeastCount || v > TraceEvent::kMostCount) {
        return false;
    }
    out = v;
    return true;
}

// One printable character, or 0xN / 0xNN.
bool parse_key(std::string_view s, uint8_t& out) {
    if (s.size() == 1) {
        auto c = static_cast<unsigned char>(s[0]);
        if (c > 0x20 && c < 0x7F) {
            out = c;
            return true;
        }
        return false;
    }
    if (s.size() < 3 || s.size() > 4 || s[0] != '0' || s[1] != 'x') {
        return false;
    }
    const char* end = s.data() + s.size();
    const auto read = std::from_chars(s.data() + 2, end, out, 16);
    return read.ec == std::errc{} && read.ptr == end;
}

bool parse_buttons(std::string_view s, bool& left, bool& right) {
    if (s == "-" || s == "L" || s == "R" || s == "LR") {
        left = s.find('L') != s.npos;
        right = s.find('R') != s.npos;
        return true;
    }
    return false;
}

// A word of the trace as a message quotes it: its first kQuotedBytes (cut
// where a character starts), escaped, with "..." when there is more.
constexpr size_t kQuotedBytes = 32;

std::string quoted(std::string_view s) {
    if (s.size() <= kQuotedBytes) {
        return "'" + printable(s) + "'";
    }
    size_t cut = kQuotedBytes;
    while (cut > kQuotedBytes - 3 && (static_cast<uint8_t>(s[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return "'" + printable(s.substr(0, cut)) + "...'";
}

// Reads one line that is not blank and not a comment. False with `message`.
bool parse_event(const Words& w, TraceEvent& e, std::string& message) {
    if (!parse_seconds(w[0], e.time_ns)) {
        message = quoted(w[0]) +
                  " is not a time in seconds (such as 1.250: up to 9 digits each side of the "
                  "point)";
        return false;
    }
    if (w.size() < 2) {
        message = "an event is missing after the time (move, buttons or key)";
        return false;
    }
    const std::string_view name = w[1];
    size_t arguments;
    if (name == "move") {
        e.kind = TraceEvent::Kind::move;
        arguments = 2;
        if (w.size() < 4) {
            message = "move needs two counts: move DX DY";
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (!parse_count(w[2 + i], i == 0 ? e.dx : e.dy)) {
                message = quoted(w[2 + i]) + " is not a count (a whole number, -32768 to 32767)";
                return false;
            }
        }
    } else if (name == "buttons") {
        e.kind = TraceEvent::Kind::buttons;
        arguments = 1;
        if (w.size() < 3) {
            message = "buttons needs the buttons held: L, R, LR or -";
            return false;
        }
        if (!parse_buttons(w[2], e.left, e.right)) {
            message = quoted(w[2]) + " is not a set of buttons (L, R, LR or -)";
            return false;
        }
    } else if (name == "key") {
        e.kind = TraceEvent::Kind::key;
        arguments = 1;
        if (w.size() < 3) {
            message = "key needs a character or a byte such as 0x1B";
            return false;
        }
        if (!parse_key(w[2], e.key)) {
            message = quoted(w[2]) +
                      " is not a key (one printable character, or a byte from 0x00 to 0xFF)";
            return false;
        }
    } else {
        message = "unknown event " + quoted(name) + " (expected move, buttons or key)";
        return false;
    }
    const size_t end = 2 + arguments;
    if (w.size() > end && !w[end].starts_with('#')) {
        message = "unexpected " + quoted(w[end]) + " after the event (a comment starts with #)";
        return false;
    }
    return true;
}

}  // namespace

bool parse_seconds(std::string_view text, uint64_t& nanoseconds) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == text.npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || whole.size() > kMaxDigits || !all_digits(whole) ||
        (point != text.npos &&
         (fraction.empty() || fraction.size() > kMaxDigits || !all_digits(fraction)))) {
        return false;
    }
    uint64_t seconds = 0;
    for (char c : whole) {
        seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
    }
    uint64_t nanos = 0;
    for (size_t i = 0; i < kMaxDigits; ++i) {
        nanos = nanos * 10 + (i < fraction.size() ? static_cast<uint64_t>(fraction[i] - '0') : 0);
    }
    nanoseconds = seconds * kNanosPerSecond + nanos;
    return true;
}

uint64_t ticks_at(uint64_t nanoseconds, uint32_t hz) {
    const uint64_t seconds = nanoseconds / kNanosPerSecond;
    const uint64_t nanos = nanoseconds % kNanosPerSecond;
    return seconds * hz + (nanos * hz + kNanosPerSecond / 2) / kNanosPerSecond;
}

bool TraceReader::next(TraceEvent& e, TraceError& error) {
    while (!rest_.empty()) {
        ++number_;
        const size_t newline = rest_.find('\n');
        std::string_view line = rest_.substr(0, newline);
        rest_ = newline == rest_.npos ? std::string_view() : rest_.substr(newline + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const Words w = words(line);
        if (w.empty() || w[0].starts_with('#')) {
            continue;
        }
        TraceEvent read;
        read.line = number_;
        std::string message;
        if (!parse_event(w, read, message)) {
            error = TraceError{number_, message};
            rest_ = std::string_view();
            return false;
        }
        if (!previous_time_.empty() && read.time_ns < previous_ns_) {
            error = TraceError{number_, "time " + printable(w[0]) + " comes before " +
                                            printable(previous_time_) +
                                            ", the time of the event before it"};
            rest_ = std::string_view();
            return false;
        }
        previous_time_ = w[0];
        previous_ns_ = read.time_ns;
        e = read;
        return true;
    }
    return false;
}

bool parse_trace(std::string_view text, std::vector<TraceEvent>& events, TraceError& error) {
    events.clear();
    error = TraceError{};
    TraceReader reader(text);
    TraceEvent e;
    while (reader.next(e, error)) {
        events.push_back(e);
    }
    return error.line == 0;
}

bool load_trace_text(const std::string& path, std::string& text, std::string& error) {
    const std::string name = "the input trace '" + printable(path) + "'";
    // Opened without waiting (a FIFO would wait for a writer), then taken
    // only if it is a regular file of a sensible size.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    std::string why;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > kMaxTraceBytes) {
        why = "it is larger than " + std::to_string(kMaxTraceBytes >> 20) + " MiB";
    }
    text.clear();
    if (why.empty()) {
        text.reserve(static_cast<size_t>(st.st_size));  // the text in the room of the file
    }
    while (why.empty()) {
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = std::strerror(errno);
        } else if (n == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(n) > kMaxTraceBytes) {
            why = "it is larger than " + std::to_string(kMaxTraceBytes >> 20) + " MiB";
        } else {
            text.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!why.empty()) {
        error = "cannot read " + name + ": " + why;
        return false;
    }
    // Read through once, nothing kept: a bad line refuses the whole trace
    // before it plays.
    TraceReader reader(text);
    TraceEvent e;
    TraceError bad;
    while (reader.next(e, bad)) {
    }
    if (bad.line != 0) {
        error = printable(path) + ":" + std::to_string(bad.line) + ": " + bad.message;
        return false;
    }
    return true;
}

bool load_trace(const std::string& path, std::vector<TraceEvent>& events, std::string& error) {
    std::string text;
    if (!load_trace_text(path, text, error)) {
        return false;
    }
    TraceError bad;
    return parse_trace(text, events, bad);
}

std::string seconds_text(uint64_t tick, uint32_t hz) {
    // The tick's time to the nearest nanosecond: ticks are more than 2 ns
    // apart on every clock here, so that is well within half a tick.
    const uint64_t seconds = tick / hz;
    const uint64_t rest = tick % hz;
    uint64_t nanos = (rest * kNanosPerSecond + hz / 2) / hz;
    uint64_t whole = seconds;
    if (nanos == kNanosPerSecond) {
        ++whole;
        nanos = 0;
    }
    char digits[24];  // room for any 64-bit value; nanos has 9 digits
    std::snprintf(digits, sizeof digits, "%09llu", static_cast<unsigned long long>(nanos));
    // The fewest decimals (3 at least) whose time is still the same tick.
    for (size_t n = 3; n < kMaxDigits; ++n) {
        const std::string text = std::to_string(whole) + "." + std::string(digits, n);
        uint64_t ns = 0;
        if (parse_seconds(text, ns) && ticks_at(ns, hz) == tick) {
            return text;
        }
    }
    return std::to_string(whole) + "." + digits;
}

std::string event_line(const TraceEvent& e, std::string_view time) {
    std::string line(time);
    switch (e.kind) {
        case TraceEvent::Kind::move:
            line += " move " + std::to_string(e.dx) + " " + std::to_string(e.dy);
            break;
        case TraceEvent::Kind::buttons:
            line += " buttons ";
            line += e.left && e.right ? "LR" : e.left ? "L" : e.right ? "R" : "-";
            break;
        case TraceEvent::Kind::key:
            line += " key ";
            if (e.key > 0x20 && e.key < 0x7F) {
                line += static_cast<char>(e.key);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", e.key);
                line += hex;
            }
            break;
    }
    return line;
}

namespace {

// A trace as it plays: the next event due, read from its source only when
// the one before it has come; the events of one tick come in one host event.
struct Player {
    std::function<bool(TraceEvent&)> next;  // false at the end
    EventSink sink;
    host::Machine* machine;
    TraceEvent due;
};

void schedule(const std::shared_ptr<Player>& p) {
    const uint64_t tick = ticks_at(p->due.time_ns, p->machine->tone_clock_hz());
    // Ahead of the host events set since the trace began, as when every event
    // of the trace was set at its start.
    p->machine->time().at_time_first(tick, [p] {
        const uint32_t hz = p->machine->tone_clock_hz();
        const uint64_t at = ticks_at(p->due.time_ns, hz);
        bool more = true;
        while (more && ticks_at(p->due.time_ns, hz) <= at) {
            if (p->sink) {
                p->sink(p->due);
            } else {
                apply_event(p->due, *p->machine);
            }
            more = p->next(p->due);
        }
        if (more) {
            schedule(p);
        }
    });
}

void play(std::function<bool(TraceEvent&)> next, host::Machine& machine, EventSink sink) {
    auto p = std::make_shared<Player>(Player{std::move(next), std::move(sink), &machine, {}});
    if (p->next(p->due)) {
        schedule(p);
    }
}

}  // namespace

void play_trace(const std::vector<TraceEvent>& events, host::Machine& machine, EventSink sink) {
    auto shared = std::make_shared<std::vector<TraceEvent>>(events);
    play(
        [shared, i = size_t{0}](TraceEvent& e) mutable {
            if (i == shared->size()) {
                return false;
            }
            e = (*shared)[i++];
            return true;
        },
        machine, std::move(sink));
}

void play_trace(std::shared_ptr<const std::string> text, host::Machine& machine, EventSink sink) {
    auto reader = std::make_shared<TraceReader>(*text);
    play(
        [text, reader](TraceEvent& e) {
            TraceError unused;  // none: the text was read through when it was loaded
            return reader->next(e, unused);
        },
        machine, std::move(sink));
}

// Writing a trace

bool TraceWriter::open(const std::string& path, host::MachineKind kind, std::string& error) {
    if (!file_.open(path, "the input trace", error)) {
        return false;
    }
    hz_ = host::tone_clock_of(kind);
    write_text(
        "# warbloom input trace, recorded on --machine=" + std::string(host::kind_name(kind)) +
        "\n# replay: warbloom --machine=" + std::string(host::kind_name(kind)) +
        " --clock=fast --input=FILE ...\n");
    return true;
}

void TraceWriter::write(const TraceEvent& e, uint64_t tick) {
    if (file_.is_open()) {
        write_text(event_line(e, seconds_text(tick, hz_)) + "\n");
    }
}

void TraceWriter::note(uint64_t tick, std::string_view text) {
    if (file_.is_open()) {
        write_text("# " + seconds_text(tick, hz_) + ": " + std::string(text) + "\n");
    }
}

void TraceWriter::write_text(std::string_view text) {
    for (char c : text) {
        file_.put(static_cast<uint8_t>(c));
    }
    file_.flush();  // the line is in the file at once
}

}  // namespace front
