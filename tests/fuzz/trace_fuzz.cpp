// Fuzzing the input trace parser: any bytes as a trace. A trace it refuses
// gives a line within the text and a message with no unprintable byte; one
// it takes has its events in time order, and written again line by line (as
// a record writes them, each time to the nanosecond) reads back as the same
// events.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/input/trace.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string nanoseconds_text(uint64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%09llu",
                  static_cast<unsigned long long>(ns / 1000000000),
                  static_cast<unsigned long long>(ns % 1000000000));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<front::TraceEvent> events;
    front::TraceError error;
    if (!front::parse_trace(text, events, error)) {
        size_t lines = 1;
        for (char c : text) {
            lines += c == '\n' ? 1 : 0;
        }
        if (error.line < 1 || static_cast<size_t>(error.line) > lines || error.message.empty()) {
            fail("a refusal without its line");
        }
        for (char c : error.message) {
            const auto b = static_cast<uint8_t>(c);
            if (b < 0x20 || b == 0x7F) {
                fail("an unprintable byte in the message");
            }
        }
        return 0;
    }
    std::string again;
    for (size_t i = 0; i < events.size(); ++i) {
        if (i > 0 && events[i].time_ns < events[i - 1].time_ns) {
            fail("events out of time order");
        }
        again += front::event_line(events[i], nanoseconds_text(events[i].time_ns)) + "\n";
    }
    std::vector<front::TraceEvent> read_again;
    if (!front::parse_trace(again, read_again, error) || read_again.size() != events.size()) {
        fail("the events written again do not read back");
    }
    for (size_t i = 0; i < events.size(); ++i) {
        front::TraceEvent e = events[i];
        e.line = read_again[i].line;
        if (!(e == read_again[i])) {
            fail("an event written again reads back otherwise");
        }
    }
    return 0;
}
