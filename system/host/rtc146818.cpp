// The real-time clock: registers, the periodic flag and its interrupt.
#include "system/host/rtc146818.h"

namespace host {

namespace {
constexpr ChipClock kCrystal{Rtc146818::kCrystalHz};
// Rates 1 and 2 run as 8 and 9 with a 32,768 Hz time base.
constexpr unsigned kSlowRates = 2;
constexpr unsigned kSlowRateShift = 7;
}  // namespace

void Rtc146818::bind(ChipHost host) {
    host_ = host;
    timer_ = host.add_timer(&Rtc146818::periodic_due, this);
    bound_ = true;
    schedule();
}

// The periodic flags fall on the multiples of the period, as the clock's
// divider runs on, whether or not the interrupt is enabled: the next one
// after now is kept at hand, and while the interrupt is enabled the timer
// is set there.
void Rtc146818::schedule() {
    catch_up();
    uint32_t period = periodic_ticks();
    period_ = period;
    if (period == 0) {
        next_flag_tick_ = ChipTimer::kNever;
        timer_.cancel();
        return;
    }
    next_flag_ = (host_.count_now(kCrystal) / period + 1) * period;
    next_flag_tick_ = host_.tick_of(kCrystal, next_flag_);
    timer_.set(periodic_enabled() ? next_flag_tick_ : ChipTimer::kNever);
}

// The flag is set, and the next one is the first after now.
void Rtc146818::flag_passed() {
    regs_[RTC_REG_C] = static_cast<uint8_t>(regs_[RTC_REG_C] | RTC_C_PERIODIC);
    uint32_t period = periodic_ticks();
    next_flag_ = (host_.count_now(kCrystal) / period + 1) * period;
    next_flag_tick_ = host_.tick_of(kCrystal, next_flag_);
    if (periodic_enabled()) {
        timer_.set(next_flag_tick_);
    }
}

void Rtc146818::periodic_due(void* rtc) {
    auto* r = static_cast<Rtc146818*>(rtc);
    r->periodic(r->next_flag_);
    r->next_flag_ += r->period_;
    r->next_flag_tick_ = r->host_.tick_of(kCrystal, r->next_flag_);
    r->timer_.set(r->next_flag_tick_);
}

void Rtc146818::write_data(uint8_t value) {
    switch (index_) {
        case RTC_REG_C:
        case RTC_REG_D:
            return;  // read-only
        case RTC_REG_A:
            regs_[RTC_REG_A] = static_cast<uint8_t>(value & ~RTC_A_UIP);  // UIP is read-only
            return;
        default:
            regs_[index_] = value;
    }
}

uint32_t Rtc146818::periodic_ticks() const {
    unsigned rate = regs_[RTC_REG_A] & RTC_A_RATE;
    if (rate == 0) {
        return 0;
    }
    if (rate <= kSlowRates) {
        rate += kSlowRateShift;
    }
    return 1u << (rate - 1);
}

void Rtc146818::periodic(uint64_t) {
    regs_[RTC_REG_C] = static_cast<uint8_t>(regs_[RTC_REG_C] | RTC_C_PERIODIC);
    if (periodic_enabled() && (regs_[RTC_REG_C] & RTC_C_IRQ) == 0) {
        regs_[RTC_REG_C] = static_cast<uint8_t>(regs_[RTC_REG_C] | RTC_C_IRQ);
        host_.raise_irq();
    }
}

}  // namespace host
