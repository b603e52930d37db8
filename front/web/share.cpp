// The performance packed for a link (front/web/share.h).
#include "front/web/share.h"

namespace front::web {
namespace {

constexpr uint8_t kVersion = 1;

enum Code : uint8_t { kMove, kNoButtons, kLeft, kRight, kBoth, kKey, kCodes };

void put_number(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (v & 0x7F)));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

uint64_t zigzag(int64_t d) {
    return d < 0 ? (static_cast<uint64_t>(-(d + 1)) << 1) | 1 : static_cast<uint64_t>(d) << 1;
}

int64_t unzigzag(uint64_t v) {
    return (v & 1) != 0 ? -static_cast<int64_t>(v >> 1) - 1 : static_cast<int64_t>(v >> 1);
}

void put_difference(std::string& out, int64_t d) {
    put_number(out, zigzag(d));
}

// The time from the event before: 0 for the same tick, else one more than
// its difference from the last time that was not 0 (`step`, updated), so
// that events a frame apart take a byte each.
void put_time(std::string& out, uint64_t ticks, uint64_t& step) {
    if (ticks == 0) {
        put_number(out, 0);
        return;
    }
    put_number(out, zigzag(static_cast<int64_t>(ticks) - static_cast<int64_t>(step)) + 1);
    step = ticks;
}

// Reads the packing from its start, a number at a time.
struct Reader {
    std::string_view rest;
    bool good = true;

    uint64_t number() {
        uint64_t v = 0;
        for (int shift = 0; good; shift += 7) {
            if (rest.empty() || shift > 63) {
                good = false;
                break;
            }
            const auto b = static_cast<uint8_t>(rest.front());
            rest.remove_prefix(1);
            v |= uint64_t{b & 0x7Fu} << shift;
            if ((b & 0x80) == 0) {
                return v;
            }
        }
        return 0;
    }
    int64_t difference() { return unzigzag(number()); }
    // A time written by put_time.
    uint64_t time(uint64_t& step) {
        const uint64_t v = number();
        if (v == 0) {
            return 0;
        }
        step = static_cast<uint64_t>(static_cast<int64_t>(step) + unzigzag(v - 1));
        return step;
    }
    uint8_t byte() {
        if (rest.empty()) {
            good = false;
            return 0;
        }
        const auto b = static_cast<uint8_t>(rest.front());
        rest.remove_prefix(1);
        return b;
    }
};

Code code_of(const TraceEvent& e) {
    switch (e.kind) {
        case TraceEvent::Kind::move:
            return kMove;
        case TraceEvent::Kind::buttons:
            return e.left && e.right ? kBoth : e.left ? kLeft : e.right ? kRight : kNoButtons;
        case TraceEvent::Kind::key:
            break;
    }
    return kKey;
}

// The time in nanoseconds of tick `tick`, as a trace writes it.
uint64_t nanoseconds_at(uint64_t tick, uint32_t hz) {
    uint64_t ns = 0;
    parse_seconds(seconds_text(tick, hz), ns);
    return ns;
}

}  // namespace

std::string pack_events(const std::vector<TraceEvent>& events, uint32_t hz) {
    std::string out;
    out.push_back(static_cast<char>(kVersion));
    put_number(out, events.size());
    uint64_t tick = 0;
    uint64_t step = 0;  // the last time between two events that was not 0
    for (const TraceEvent& e : events) {
        const uint64_t at = ticks_at(e.time_ns, hz);
        put_time(out, at - tick, step);
        tick = at;
    }
    for (const TraceEvent& e : events) {
        out.push_back(static_cast<char>(code_of(e)));
    }
    for (const TraceEvent& e : events) {
        if (e.kind == TraceEvent::Kind::key) {
            out.push_back(static_cast<char>(e.key));
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        int64_t last = 0, before = 0;  // the axis's last two counts
        for (const TraceEvent& e : events) {
            if (e.kind == TraceEvent::Kind::move) {
                const int64_t v = axis == 0 ? e.dx : e.dy;
                put_difference(out, v - (2 * last - before));
                before = last;
                last = v;
            }
        }
    }
    return out;
}

bool unpack_events(std::string_view packed, uint32_t hz, std::vector<TraceEvent>& events) {
    events.clear();
    Reader in{packed};
    if (in.byte() != kVersion) {
        return false;
    }
    const uint64_t count = in.number();
    // Each event takes two bytes at least, its time and its kind.
    if (!in.good || count > in.rest.size() / 2) {
        return false;
    }
    events.resize(count);
    uint64_t tick = 0;
    uint64_t step = 0;
    for (TraceEvent& e : events) {
        tick += in.time(step);
        e.time_ns = nanoseconds_at(tick, hz);
    }
    for (TraceEvent& e : events) {
        const uint8_t code = in.byte();
        if (code >= kCodes) {
            return false;
        }
        e.kind = code == kMove  ? TraceEvent::Kind::move
                 : code == kKey ? TraceEvent::Kind::key
                                : TraceEvent::Kind::buttons;
        e.left = code == kLeft || code == kBoth;
        e.right = code == kRight || code == kBoth;
    }
    for (TraceEvent& e : events) {
        if (e.kind == TraceEvent::Kind::key) {
            e.key = in.byte();
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        int64_t last = 0, before = 0;
        for (TraceEvent& e : events) {
            if (e.kind == TraceEvent::Kind::move) {
                const int64_t v = 2 * last - before + in.difference();
                if (v < TraceEvent::kLeastCount || v > TraceEvent::kMostCount) {
                    return false;
                }
                (axis == 0 ? e.dx : e.dy) = static_cast<int>(v);
                before = last;
                last = v;
            }
        }
    }
    return in.good && in.rest.empty();
}

std::string trace_text(const std::vector<TraceEvent>& events, uint32_t hz,
                       std::string_view heading) {
    std::string text(heading);
    for (const TraceEvent& e : events) {
        text += event_line(e, seconds_text(ticks_at(e.time_ns, hz), hz));
        text += '\n';
    }
    return text;
}

}  // namespace front::web
