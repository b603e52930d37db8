// The FM board's ports, the OPN's register file, its timers and status.
#include "system/host/fmboard.h"

#include "system/ports.h"

namespace host {

void FmBoard::bind(ChipHost host) {
    host_ = host;
    a_.timer = host_.add_timer(&FmBoard::timer_a_due, this);
    b_.timer = host_.add_timer(&FmBoard::timer_b_due, this);
}

uint8_t FmBoard::port_read(unsigned reg) {
    if (reg == kAddress) {
        return flags_;  // never busy
    }
    // The SSG's registers read back; the FM registers are write-only.
    return address_ <= OPN_SSG_LAST ? regs_[address_] : 0xFF;
}

void FmBoard::port_write(unsigned reg, uint8_t value) {
    if (reg == kAddress) {
        address_ = value;
        return;
    }
    write_register(address_, value);
}

void FmBoard::write_register(uint8_t r, uint8_t value) {
    regs_[r] = value;
    if (r == OPN_TIMER_CONTROL) {
        control(value);
    }
    if (sink_) {
        sink_(OpnWrite{host_.now(), r, value});
    }
}

uint64_t FmBoard::period_a() const {
    const unsigned na = (unsigned{regs_[OPN_TIMER_A_HIGH]} << 2) | (regs_[OPN_TIMER_A_LOW] & 3u);
    return 1024 - na;
}

uint64_t FmBoard::period_b() const {
    return 16 * (256 - uint64_t{regs_[OPN_TIMER_B]});
}

void FmBoard::control(uint8_t value) {
    if ((value & OPN_RESET_A) != 0) {
        flags_ &= static_cast<uint8_t>(~OPN_STATUS_A);
    }
    if ((value & OPN_RESET_B) != 0) {
        flags_ &= static_cast<uint8_t>(~OPN_STATUS_B);
    }
    // A load bit newly set starts its timer from zero; cleared, stops it.
    const bool load_a = (value & OPN_LOAD_A) != 0;
    const bool load_b = (value & OPN_LOAD_B) != 0;
    if (load_a && !a_.running) {
        start(a_, period_a());
    } else if (!load_a && a_.running) {
        a_.running = false;
        a_.timer.cancel();
    }
    if (load_b && !b_.running) {
        start(b_, period_b());
    } else if (!load_b && b_.running) {
        b_.running = false;
        b_.timer.cancel();
    }
    host_.set_irq(flags_ != 0);
}

void FmBoard::start(Timer& t, uint64_t period) {
    t.running = true;
    t.clock = ChipClock{kSamples.hz_num, kSamples.hz_den, host_.now()};
    t.next = period;
    t.timer.set(t.clock, t.next);
}

// At an overflow the counter reloads from the value written by then.
void FmBoard::overflow(Timer& t, uint64_t period, uint8_t enable, uint8_t flag) {
    if ((regs_[OPN_TIMER_CONTROL] & enable) != 0) {
        flags_ |= flag;
        host_.set_irq(true);
    }
    t.next += period;
    t.timer.set(t.clock, t.next);
}

void FmBoard::timer_a_due(void* board) {
    auto* b = static_cast<FmBoard*>(board);
    b->overflow(b->a_, b->period_a(), OPN_ENABLE_A, OPN_STATUS_A);
}

void FmBoard::timer_b_due(void* board) {
    auto* b = static_cast<FmBoard*>(board);
    b->overflow(b->b_, b->period_b(), OPN_ENABLE_B, OPN_STATUS_B);
}

}  // namespace host
