// Fuzzing the terminal-input parser: any bytes as what the terminal sends
// (the first byte picks the window, in cells or in pixels, and the machine
// kind). Read whole and read a byte at a time, the bytes give the same
// events, answers and buttons; every motion stays within a move's range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "front/input/term_input.h"
#include "system/host/machine.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

struct Reading {
    std::vector<front::TraceEvent> events;
    bool pixels;
    int answers;
    bool left, right;
    bool operator==(const Reading&) const = default;
};

Reading read(host::Machine& m, const front::WindowSize& window, std::string_view bytes,
             size_t piece) {
    front::TermInput in(m);
    in.set_window(window);
    Reading r{};
    in.set_sink([&r](const front::TraceEvent& e) { r.events.push_back(e); });
    for (size_t at = 0; at < bytes.size(); at += piece) {
        in.feed(bytes.substr(at, piece));
    }
    if (in.escape_pending()) {
        in.expire_escape();
    }
    r.pixels = in.pixel_reports();
    r.answers = in.device_answers();
    r.left = in.left();
    r.right = in.right();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::Machine pc98(host::MachineKind::kPc98);
    static host::Machine dosv(host::MachineKind::kDosV);
    if (size == 0) {
        return 0;
    }
    const uint8_t pick = data[0];
    host::Machine& m = (pick & 1) != 0 ? dosv : pc98;
    const front::WindowSize window = (pick & 2) != 0 ? front::WindowSize{80, 25, 1280, 800}
                                                     : front::WindowSize{1u + pick / 4, 24, 0, 0};
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Reading whole = read(m, window, bytes, bytes.size() + 1);
    if (!(read(m, window, bytes, 1) == whole)) {
        fail("the bytes read a byte at a time give other events");
    }
    for (const front::TraceEvent& e : whole.events) {
        auto beyond = [](int count) {
            return count < front::TraceEvent::kLeastCount || count > front::TraceEvent::kMostCount;
        };
        if (e.kind == front::TraceEvent::Kind::move && (beyond(e.dx) || beyond(e.dy))) {
            fail("a motion beyond a move's range");
        }
    }
    if (!m.errors().empty()) {
        fail("a port or service error");
    }
    return 0;
}
