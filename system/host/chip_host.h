// What a chip of the model has of the machine that wires it: the time, its
// timers on the clockwork, its interrupt request line, and plain calls to
// the wiring. The wiring (system/host/wiring.cpp) gives each chip these when
// it binds it; the chip holds nothing else of the machine. It never moves
// time, never sees another chip's timers, and never sees the wall clock:
// only the machine's ticks and the counts of its own clock.
//
// A chip asks for its timers once, when it is bound, and then sets each to
// the tick or the count of its next event; the host calls the chip back when
// the machine's time gets there. A periodic event is set count after count
// of the chip's own clock from its origin, each count converted to the
// first tone tick at or after it, so no rounding accumulates. A chip with a
// clock of its own (the FM board's OPN with its timers A and B, say) works
// in that clock's counts the same way.
#pragma once

#include <cstdint>

#include "system/host/clockwork.h"
#include "system/host/pic8259.h"

namespace host {

// A chip's interrupt request line: input `line` of one of the 8259s.
class IrqLine {
public:
    IrqLine() = default;
    IrqLine(Pic8259& pic, int line) : pic_(&pic), line_(line) {}

    // A rising edge and back (a pulse): the chip calls it at the tick its
    // output rises (a counter's OUT, a flag being set). The controller holds
    // the request until the processor takes it; the host delivers it at the
    // next point it may.
    void raise() const { pic_->raise(line_); }
    // The line held at a level, for a chip whose output stays asserted until
    // it is served (an OPN's IRQ, high while an enabled timer flag is set):
    // the chip calls it whenever its output changes. Going high is a rising
    // edge, a request; going low withdraws a request not yet taken.
    void set(bool high) const { pic_->set_line(line_, high); }

private:
    Pic8259* pic_ = nullptr;
    int line_ = 0;
};

// A plain call from a chip to the machine that wires it: `fn(ctx)`. The
// chip calls it after a change the wiring follows has taken effect (a
// speaker gate written, say); the wiring reads what it needs of the chip's
// state then, and must not call back into the chip's ports from it.
struct Hook {
    void (*fn)(void* ctx) = nullptr;
    void* ctx = nullptr;
    void operator()() const { fn(ctx); }
};

// One timer of a chip, asked for with ChipHost::add_timer.
class ChipTimer {
public:
    static constexpr uint64_t kNever = Clockwork::kNever;

    ChipTimer() = default;

    // Due at tone tick `tick`, kNever for off. The chip calls it whenever
    // its next event moves; setting the tick the timer holds costs nothing.
    // When the machine's time reaches the tick, the host calls the chip's
    // function for the timer, with the machine's time at that tick; the
    // timer is then off until the chip sets it again (from that function,
    // usually). A tick already past is due at the next event the machine
    // runs.
    void set(uint64_t tick) const { clock_->set(index_, tick); }
    // Due at count `count` of `clock`: the first tone tick at or after it.
    void set(const ChipClock& clock, uint64_t count) const { clock_->set(index_, clock, count); }
    // Off: the chip's function is not called until the timer is set again.
    void cancel() const { clock_->cancel(index_); }
    // The tick the timer is due at, or kNever.
    uint64_t due() const { return clock_->due(index_); }

private:
    friend class ChipHost;
    ChipTimer(Clockwork& clock, int index) : clock_(&clock), index_(index) {}

    Clockwork* clock_ = nullptr;
    int index_ = -1;
};

// The machine's side of one chip: the time, timers, and the chip's line.
class ChipHost {
public:
    // The function of a timer: `fire(chip)`.
    using Fire = Clockwork::Fire;

    ChipHost() = default;
    ChipHost(Clockwork& clock, IrqLine irq = {}) : clock_(&clock), irq_(irq) {}

    // The machine's time, in ticks of the tone clock: the chip asks for it
    // at a port access or in a timer's function, and works out its state as
    // of then. It never goes back.
    uint64_t now() const { return clock_->now(); }
    // The count of `clock` reached by now (rounded down).
    uint64_t count_now(const ChipClock& clock) const { return count_at(clock, now()); }
    // The count of `clock` reached at tone tick `tick` (rounded down).
    uint64_t count_at(const ChipClock& clock, uint64_t tick) const {
        return clock_->count_at(clock, tick);
    }
    // The first tone tick at or after count `count` of `clock`.
    uint64_t tick_of(const ChipClock& clock, uint64_t count) const {
        return clock_->tick_of(clock, count);
    }

    // A timer whose function is `fire(chip)`, off until the chip sets it.
    // The chip asks for its timers when it is bound; timers due at one tick
    // fire in the order they were asked for, across every chip.
    ChipTimer add_timer(Fire fire, void* chip) const {
        return ChipTimer(*clock_, clock_->add_timer(fire, chip));
    }

    // The chip's interrupt request line (see IrqLine).
    void raise_irq() const { irq_.raise(); }
    void set_irq(bool high) const { irq_.set(high); }

private:
    Clockwork* clock_ = nullptr;
    IrqLine irq_;
};

}  // namespace host
