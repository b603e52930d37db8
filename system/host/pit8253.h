// The 8253 programmable interval timer: three 16-bit down counters, each
// programmed by a control word (counter, read/load order, mode, BCD) and a
// count written low byte, high byte or both, counting a clock of its own.
// Time is that clock's tick count, given with every access.
//
// Modes 2 (rate generator) and 3 (square wave) are the ones modelled in
// time: OUT's rising edges fall one period apart from the tick the first
// count was loaded. A count written while the counter runs takes effect as
// the datasheet says: in mode 3 at the end of the current half-cycle, in
// mode 2 at the end of the current period. The other modes are accepted and
// hold OUT still.
//
// On the machine the chip owns two timers: the next waiting count taking
// effect, and counter 0's next rising edge of OUT, which is an edge on its
// interrupt line.
#pragma once

#include <array>
#include <cstdint>

#include "system/host/chip_host.h"
#include "system/ports.h"

namespace host {

class Pit8253 {
public:
    // One counter's OUT as a wave: from `since` on, a square wave (mode 3:
    // high ceil(period/2) ticks, then low) or a rate generator (mode 2) of
    // `period` ticks whose rising edges fall at phase + k * period; or, when
    // not running, OUT held at `level`.
    struct Wave {
        bool running = false;
        uint8_t level = 1;
        uint32_t period = 0;
        uint64_t phase = 0;
        uint64_t since = 0;
        bool rising_at_since = false;  // OUT rises at `since` (a count taking effect there)
    };

    struct Counter {
        uint8_t mode = PIT_MODE_SQUARE;        // 0..5 (6 and 7 read as 2 and 3)
        uint8_t access = PIT_ACCESS_LOW_HIGH;  // "RW": low byte, high byte, or both
        bool bcd = false;
        bool expect_high = false;  // the next byte of a two-byte count is the high one
        uint8_t low_byte = 0;      // first half of a count being written
        uint16_t count = 0;        // "CR": the count last written; 0 counts as 65,536
        bool gate = true;
        Wave wave;             // OUT now
        bool pending = false;  // a new count waits for its boundary
        Wave next;             // OUT from next.since on
    };

    // What the machine hears of counter `counter`: `fn(ctx, counter, false)`
    // when its OUT changes its wave (at the tick it changes, after the
    // counter's state is updated), `fn(ctx, counter, true)` when a whole
    // count has been written to it. The other counters' changes are not
    // passed on.
    struct Listener {
        void (*fn)(void* ctx, int counter, bool count_written) = nullptr;
        void* ctx = nullptr;
        int counter = -1;
    };

    // The machine's side: time and timers, counter 0's OUT as the host's
    // interrupt line, and the listener
    void bind(ChipHost host, Listener listener);
    // Ports: registers 0-2 the counters, 3 the control word.
    uint8_t port_read(unsigned reg);
    void port_write(unsigned reg, uint8_t value);

    void write_control(uint8_t value, uint64_t now);
    // A byte of a count: true when counter 0's rising edges stay as they
    // were found (see load).
    bool write_counter(int counter, uint8_t value, uint64_t now);
    uint8_t read_counter(int counter, uint64_t now);
    // The counter's gate input (PC/AT counter 2: port 61h bit 0).
    void set_gate(int counter, bool high, uint64_t now);

    const Counter& counter(int i) const { return counters_[static_cast<size_t>(i)]; }
    // The earliest tick at which a waiting count takes effect, or UINT64_MAX.
    uint64_t next_change() const { return next_change_; }
    // Applies every waiting count whose boundary is at or before `now`:
    // true if any did.
    bool advance(uint64_t now) {
        if (now < next_change_) {
            return false;
        }
        apply_waiting(now);
        return true;
    }
    // The first rising edge of OUT after `after`, given the waves as they
    // stand (a waiting count included), or UINT64_MAX when OUT is still.
    uint64_t next_rising_edge(int counter, uint64_t after) const;
    // OUT at tick `t` (at or after now), from the waves as they stand.
    bool output(int counter, uint64_t t) const;
    // Whole periods of OUT from its wave's phase to tick `t` (0 while OUT
    // is still): what a circuit toggled by OUT's edges follows.
    uint64_t periods(int counter, uint64_t t) const;

    static uint32_t period_of(uint16_t count) { return count == 0 ? 65536u : count; }

private:
    bool load(int counter, uint64_t now);
    void apply_waiting(uint64_t now);
    // OUT's wave changes: the listener hears of it, and counter 0's next
    // edge is found again unless `edge_known` (a waiting count taking effect:
    // the edge was found with it when it was loaded).
    void change_wave(int counter, const Wave& w, bool edge_known = false);
    const Wave& wave_at(int counter, uint64_t t) const;
    void find_next_change();
    void schedule_change();
    void schedule_edge();
    static void change_due(void* pit);
    static void edge_due(void* pit);

    ChipHost host_;
    Listener listener_;
    ChipTimer change_timer_;             // the next waiting count taking effect
    ChipTimer edge_timer_;               // counter 0's next rising edge
    bool bound_ = false;                 // the timers are there (bind)
    uint64_t last_edge_ = 0;             // counter 0's last rising edge served
    uint64_t next_change_ = UINT64_MAX;  // next_change(), kept as counts wait and take effect

    std::array<Counter, 3> counters_{};
    std::array<bool, 3> read_high_{};
    std::array<bool, 3> latched_{};
    std::array<uint16_t, 3> latch_{};
};

}  // namespace host
