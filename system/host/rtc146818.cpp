// The real-time clock: registers, the periodic flag and its interrupt.
#include "system/host/rtc146818.h"

namespace host {

namespace {
constexpr ChipClock kCrystal{Rtc146818::kCrystalHz};
}  // namespace

void Rtc146818::bind(Clockwork& clock, IrqLine irq) {
    clock_ = &clock;
    irq_ = irq;
    timer_ = clock.add_timer(&Rtc146818::periodic_due, this);
    schedule();
}

// The periodic flags fall on the multiples of the period, as the clock's
// divider runs on, whether or not the interrupt is enabled: the next one
// after now is kept at hand, and while the interrupt is enabled the
// clockwork's timer is set there.
void Rtc146818::schedule() {
    catch_up();
    uint32_t period = periodic_ticks();
    period_ = period;
    if (period == 0) {
        next_flag_tick_ = Clockwork::kNever;
        clock_->cancel(timer_);
        return;
    }
    uint64_t crystal_now = clock_->count_at(kCrystal, clock_->now());
    next_flag_ = (crystal_now / period + 1) * period;
    next_flag_tick_ = clock_->tick_of(kCrystal, next_flag_);
    clock_->set(timer_, (regs_[0x0B] & kPie) != 0 ? next_flag_tick_ : Clockwork::kNever);
}

// The flag is set, and the next one is the first after now.
void Rtc146818::flag_passed() {
    regs_[0x0C] = static_cast<uint8_t>(regs_[0x0C] | kPf);
    uint32_t period = periodic_ticks();
    uint64_t crystal_now = clock_->count_at(kCrystal, clock_->now());
    next_flag_ = (crystal_now / period + 1) * period;
    next_flag_tick_ = clock_->tick_of(kCrystal, next_flag_);
    if ((regs_[0x0B] & kPie) != 0) {
        clock_->set(timer_, next_flag_tick_);
    }
}

void Rtc146818::periodic_due(void* rtc) {
    auto* r = static_cast<Rtc146818*>(rtc);
    r->periodic(r->next_flag_);
    r->next_flag_ += r->period_;
    r->next_flag_tick_ = r->clock_->tick_of(kCrystal, r->next_flag_);
    r->clock_->set(r->timer_, r->next_flag_tick_);
}

void Rtc146818::write_data(uint8_t value) {
    switch (index_) {
        case 0x0C:
        case 0x0D:
            return;  // read-only
        case 0x0A:
            regs_[0x0A] = static_cast<uint8_t>(value & 0x7F);  // UIP is read-only
            return;
        default:
            regs_[index_] = value;
    }
}

uint32_t Rtc146818::periodic_ticks() const {
    unsigned rate = regs_[0x0A] & 0x0F;
    if (rate == 0) {
        return 0;
    }
    if (rate <= 2) {
        rate += 7;  // rates 1 and 2 run as 8 and 9 with a 32,768 Hz base
    }
    return 1u << (rate - 1);
}

void Rtc146818::periodic(uint64_t) {
    regs_[0x0C] = static_cast<uint8_t>(regs_[0x0C] | kPf);
    if ((regs_[0x0B] & kPie) != 0 && (regs_[0x0C] & kIrqf) == 0) {
        regs_[0x0C] = static_cast<uint8_t>(regs_[0x0C] | kIrqf);
        irq_.raise();
    }
}

}  // namespace host
