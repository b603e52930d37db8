// The 8253's control words, count loading and counting in time, and its
// ports and timers on the machine.
#include "system/host/pit8253.h"

#include <algorithm>
#include <cassert>

namespace host {

namespace {

// Position within the wave's period at `t` (t at or after the phase origin
// is not required: phases may lie ahead of `since`).
uint64_t position(const Pit8253::Wave& w, uint64_t t) {
    uint64_t p = w.period;
    if (t >= w.phase) {
        return (t - w.phase) % p;
    }
    uint64_t ahead = (w.phase - t) % p;
    return ahead == 0 ? 0 : p - ahead;
}

// Modes 2 and 3, whose OUT runs in time.
bool periodic(uint8_t mode) {
    return mode == PIT_MODE_RATE || mode == PIT_MODE_SQUARE;
}

}  // namespace

void Pit8253::change_wave(int i, const Wave& w, bool edge_known) {
    Counter& c = counters_[static_cast<size_t>(i)];
    c.wave = w;
    if (i == listener_.counter) {
        listener_.fn(listener_.ctx, i, false);
    }
    if (i == 0 && !edge_known) {
        schedule_edge();
    }
}

// The machine's side

void Pit8253::bind(ChipHost host, Listener listener) {
    host_ = host;
    listener_ = listener;
    change_timer_ = host.add_timer(&Pit8253::change_due, this);
    edge_timer_ = host.add_timer(&Pit8253::edge_due, this);
    bound_ = true;
    schedule_change();
    schedule_edge();
}

void Pit8253::schedule_change() {
    if (bound_) {
        change_timer_.set(next_change());
    }
}

void Pit8253::schedule_edge() {
    if (bound_) {
        edge_timer_.set(next_rising_edge(0, last_edge_));
    }
}

void Pit8253::change_due(void* pit) {
    auto* p = static_cast<Pit8253*>(pit);
    p->advance(p->host_.now());
    p->schedule_change();
}

// Counter 0's OUT rises: an edge on its interrupt line. The timer fires at
// the very tick of an edge of the wave that holds now; with no count waiting
// the next edge is one period on.
void Pit8253::edge_due(void* pit) {
    auto* p = static_cast<Pit8253*>(pit);
    const uint64_t now = p->host_.now();
    p->last_edge_ = now;
    p->host_.raise_irq();
    const Counter& c = p->counters_[0];
    if (!c.pending && c.wave.running && now >= c.wave.since && now >= c.wave.phase) {
        assert(position(c.wave, now) == 0);
        p->edge_timer_.set(now + c.wave.period);
        return;
    }
    p->schedule_edge();
}

uint8_t Pit8253::port_read(unsigned reg) {
    uint8_t v = read_counter(static_cast<int>(reg), host_.now());
    schedule_change();
    return v;
}

void Pit8253::port_write(unsigned reg, uint8_t value) {
    uint64_t now = host_.now();
    if (reg == PIT_REG_CONTROL) {
        write_control(value, now);
        schedule_change();
        schedule_edge();
        return;
    }
    int i = static_cast<int>(reg);
    Counter& c = counters_[reg];
    if (c.access == PIT_ACCESS_LOW_HIGH && !c.expect_high) {
        // Half a count: the waves stay as they are, and the waiting counts
        // too unless one took effect by now.
        if (advance(now)) {
            schedule_change();
        }
        c.low_byte = value;
        c.expect_high = true;
        return;
    }
    const bool edges_kept = write_counter(i, value, now);
    schedule_change();
    if (i == 0 && !edges_kept) {
        schedule_edge();  // a count for counter 0 that moves its edges
    }
    if (i == listener_.counter) {
        listener_.fn(listener_.ctx, i, true);  // a whole count is in
    }
}

void Pit8253::write_control(uint8_t value, uint64_t now) {
    int sc = value >> PIT_CW_COUNTER_SHIFT;  // "SC": the counter selected
    if (sc == PIT_CW_READ_BACK) {
        return;  // read-back exists on the 8254 only
    }
    int rw = (value >> PIT_CW_ACCESS_SHIFT) & PIT_CW_ACCESS_BITS;
    Counter& c = counters_[static_cast<size_t>(sc)];
    if (rw == PIT_ACCESS_LATCH) {
        latched_[static_cast<size_t>(sc)] = true;
        uint32_t p = c.wave.running ? c.wave.period : period_of(c.count);
        uint64_t pos = c.wave.running ? position(c.wave, now) : 0;
        latch_[static_cast<size_t>(sc)] = static_cast<uint16_t>(p - pos);
        return;
    }
    c.access = static_cast<uint8_t>(rw);
    c.mode = static_cast<uint8_t>((value >> PIT_CW_MODE_SHIFT) & PIT_CW_MODE_BITS);
    if (c.mode > PIT_MODE_LAST) {
        c.mode = static_cast<uint8_t>(c.mode - 4);
    }
    c.bcd = (value & PIT_CW_BCD) != 0;
    c.expect_high = false;
    c.pending = false;
    find_next_change();
    read_high_[static_cast<size_t>(sc)] = false;
    // A control word stops the counter until its first count; OUT goes high
    // in modes 2 and 3, low in the others.
    Wave still;
    still.level = periodic(c.mode) ? 1 : 0;
    still.since = now;
    change_wave(sc, still);
}

bool Pit8253::write_counter(int i, uint8_t value, uint64_t now) {
    advance(now);
    Counter& c = counters_[static_cast<size_t>(i)];
    switch (c.access) {
        case PIT_ACCESS_LOW:
            c.count = value;
            break;
        case PIT_ACCESS_HIGH:
            c.count = static_cast<uint16_t>(value << 8);
            break;
        default:
            if (!c.expect_high) {
                c.low_byte = value;
                c.expect_high = true;
                return false;  // a count takes effect once both bytes are in
            }
            c.expect_high = false;
            c.count = static_cast<uint16_t>(c.low_byte | (value << 8));
            break;
    }
    return load(i, now);
}

// True when the rising edges of OUT stay as they were: a count of the same
// period loaded while the counter runs and no other count waits.
bool Pit8253::load(int i, uint64_t now) {
    Counter& c = counters_[static_cast<size_t>(i)];
    if (!periodic(c.mode)) {
        return false;  // one-shot modes: OUT is not modelled in time
    }
    Wave w;
    w.running = true;
    w.period = period_of(c.count);
    if (!c.wave.running || !c.gate) {
        // Counting starts now (or when the gate rises).
        if (!c.gate) {
            w.running = false;
            w.level = 1;
            w.since = now;
            change_wave(i, w);
            return false;
        }
        w.phase = now;
        w.since = now;
        c.pending = false;
        find_next_change();
        change_wave(i, w);
        return false;
    }
    // Running: the new count waits for the end of the half-cycle (mode 3)
    // or of the period (mode 2).
    const Wave& old = c.wave;
    uint64_t pos = position(old, now);
    uint64_t high = (old.period + 1) / 2;
    uint64_t boundary;
    if (c.mode == PIT_MODE_SQUARE && pos < high) {
        boundary = now + (high - pos);  // the falling edge
        w.phase = boundary + w.period / 2;
    } else {
        boundary = now + (old.period - pos);  // the next rising edge
        w.phase = boundary;
        w.rising_at_since = true;
    }
    w.since = boundary;
    // Of the same period, the new wave's phase is the old wave's next rising
    // edge (now - pos + period either way): the edges go on as they were,
    // every one up to now having been served. Not so when another count
    // waited, nor for a period of 1 in mode 3, whose boundary is an edge.
    const bool edges_kept =
        !c.pending && w.period == old.period && !(c.mode == PIT_MODE_SQUARE && w.period == 1);
    // The earliest boundary stays at hand unless it was this counter's.
    const bool was_earliest = c.pending && c.next.since == next_change_;
    c.pending = true;
    c.next = w;
    if (was_earliest) {
        find_next_change();
    } else {
        next_change_ = std::min(next_change_, boundary);
    }
    return edges_kept;
}

void Pit8253::set_gate(int i, bool high, uint64_t now) {
    advance(now);
    Counter& c = counters_[static_cast<size_t>(i)];
    if (c.gate == high) {
        schedule_change();
        return;
    }
    c.gate = high;
    if (!high) {
        // Modes 2 and 3 stop with OUT high while the gate is low.
        c.pending = false;
        find_next_change();
        Wave still;
        still.level = 1;
        still.since = now;
        change_wave(i, still);
        schedule_change();
        return;
    }
    if (periodic(c.mode)) {
        // The rising gate reloads the counter: a fresh period from now.
        Wave w;
        w.running = true;
        w.period = period_of(c.count);
        w.phase = now;
        w.since = now;
        change_wave(i, w);
    }
    schedule_change();
}

uint8_t Pit8253::read_counter(int i, uint64_t now) {
    advance(now);
    const Counter& c = counters_[static_cast<size_t>(i)];
    uint16_t value;
    if (latched_[static_cast<size_t>(i)]) {
        value = latch_[static_cast<size_t>(i)];
    } else if (c.wave.running) {
        value = static_cast<uint16_t>(c.wave.period - position(c.wave, now));
    } else {
        value = c.count;
    }
    bool& high = read_high_[static_cast<size_t>(i)];
    uint8_t v = high ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
    if (c.access != PIT_ACCESS_LOW_HIGH || high) {
        latched_[static_cast<size_t>(i)] = false;
    }
    if (c.access == PIT_ACCESS_LOW_HIGH) {
        high = !high;
    }
    return v;
}

void Pit8253::find_next_change() {
    uint64_t t = UINT64_MAX;
    for (const Counter& c : counters_) {
        if (c.pending) {
            t = std::min(t, c.next.since);
        }
    }
    next_change_ = t;
}

// Every waiting count whose boundary is at or before `now` (one is).
void Pit8253::apply_waiting(uint64_t now) {
    for (int i = 0; i < 3; ++i) {
        Counter& c = counters_[static_cast<size_t>(i)];
        if (c.pending && c.next.since <= now) {
            // Counter 0's edges were found with this count waiting (every
            // edge before its boundary has been served by now): they stay.
            c.pending = false;
            change_wave(i, c.next, true);
        }
    }
    find_next_change();
}

// The wave that holds at `t`: the waiting one once its boundary is reached.
const Pit8253::Wave& Pit8253::wave_at(int i, uint64_t t) const {
    const Counter& c = counters_[static_cast<size_t>(i)];
    return c.pending && t >= c.next.since ? c.next : c.wave;
}

bool Pit8253::output(int i, uint64_t t) const {
    const Wave& w = wave_at(i, t);
    if (!w.running) {
        return w.level != 0;
    }
    uint64_t pos = position(w, t);
    if (counters_[static_cast<size_t>(i)].mode == PIT_MODE_RATE) {
        return pos != w.period - 1;  // low for the last count of each period
    }
    return pos < (w.period + 1) / 2;
}

uint64_t Pit8253::periods(int i, uint64_t t) const {
    const Wave& w = wave_at(i, t);
    if (!w.running || t < w.phase) {
        return 0;
    }
    return (t - w.phase) / w.period;
}

uint64_t Pit8253::next_rising_edge(int i, uint64_t after) const {
    const Counter& c = counters_[static_cast<size_t>(i)];
    auto edge_of = [after](const Wave& w) -> uint64_t {
        if (!w.running) {
            return UINT64_MAX;
        }
        uint64_t from = std::max(after + 1, w.rising_at_since ? w.since : w.since + 1);
        if (from <= w.phase) {
            return w.phase;
        }
        uint64_t k = (from - w.phase + w.period - 1) / w.period;
        return w.phase + k * w.period;
    };
    uint64_t t = edge_of(c.wave);
    if (c.pending && t >= c.next.since) {
        t = edge_of(c.next);
    }
    return t;
}

}  // namespace host
