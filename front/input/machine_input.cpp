// The user's keys and pointer as the machine takes them, and their way to it
// at its next frame.
#include "front/input/machine_input.h"

#include <algorithm>

namespace front {

KeyBytes key_bytes(NamedKey key, bool pc98) {
    struct Code {
        NamedKey key;
        uint8_t byte;  // on the PC-9801, and on a PC/AT when `scan` is 0
        uint8_t scan;  // on a PC/AT, after a 00h byte
    };
    static constexpr Code kCodes[] = {
        {NamedKey::enter, 0x0D, 0},    {NamedKey::escape, 0x1B, 0},  {NamedKey::backspace, 0x08, 0},
        {NamedKey::tab, 0x09, 0},      {NamedKey::up, 0x0B, 0x48},   {NamedKey::down, 0x0A, 0x50},
        {NamedKey::right, 0x0C, 0x4D}, {NamedKey::left, 0x08, 0x4B},
    };
    KeyBytes out;
    for (const Code& c : kCodes) {
        if (c.key != key) {
            continue;
        }
        if (pc98 || c.scan == 0) {
            out.bytes[0] = c.byte;
            out.size = 1;
        } else {
            out.bytes[1] = c.scan;
            out.size = 2;
        }
    }
    return out;
}

uint8_t control_code(char letter) {
    if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) {
        return static_cast<uint8_t>(letter & 0x1F);
    }
    return 0;
}

int pointer_counts(int travel, int screen, unsigned extent, int& remainder) {
    const int64_t total = int64_t{remainder} + int64_t{travel} * screen;
    int64_t c = total / extent;
    remainder = static_cast<int>(total - c * extent);
    if (c > TraceEvent::kMostCount || c < TraceEvent::kLeastCount) {
        c = std::clamp<int64_t>(c, TraceEvent::kLeastCount, TraceEvent::kMostCount);
        remainder = 0;
    }
    return static_cast<int>(c);
}

void apply_event(const TraceEvent& e, host::Machine& machine) {
    switch (e.kind) {
        case TraceEvent::Kind::move:
            machine.mouse_motion(e.dx, e.dy);
            break;
        case TraceEvent::Kind::buttons:
            machine.mouse_buttons(e.left, e.right);
            break;
        case TraceEvent::Kind::key:
            machine.type_key(e.key);
            break;
    }
}

uint64_t next_frame_tick(host::Machine& m) {
    uint64_t tick;
    if (host::is_pc98(m.kind())) {
        const host::Clockwork clock(m.tone_clock_hz());
        tick = clock.tick_of(host::VerticalSync::kFrames, m.board().frames() + 1);
    } else {
        tick = m.board().pit().next_rising_edge(0, m.now());
    }
    return tick == UINT64_MAX ? m.now() + 1 : std::max(tick, m.now());
}

UserEvents::UserEvents(host::Machine& machine, Record record)
    : shared_(std::make_shared<Shared>(Shared{&machine, std::move(record)})) {}

UserEvents::~UserEvents() {
    shared_->active = false;
}

void UserEvents::Shared::deliver(const TraceEvent& e) {
    apply_event(e, *machine);
    if (record) {
        record(e, machine->now());
    }
}

void UserEvents::now(const TraceEvent& e) {
    shared_->deliver(e);
}

void UserEvents::at_next_frame(const TraceEvent& e) {
    host::Machine& m = *shared_->machine;
    m.at_time(next_frame_tick(m), [shared = shared_, e] {
        if (shared->active) {
            shared->deliver(e);
        }
    });
}

}  // namespace front
