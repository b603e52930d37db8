// Virtual time and interrupt delivery. Time is counted in ticks of the tone
// clock, the 8253's; the other devices schedule their events by absolute
// counts of their own clocks, converted to tone ticks, so no rounding
// accumulates. Interrupts are delivered only while the interrupt flag is
// set, at primitive calls and at sys_idle, in controller priority order.
#include <time.h>

#include <algorithm>

#include "system/host/machine.h"

namespace host {

int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

namespace {

// a * b / c rounded up, without overflow for the counts used here.
uint64_t mul_div_up(uint64_t a, uint64_t b, uint64_t c) {
    unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>((p + c - 1) / c);
}

// Sleeps at sys_idle in real time. Events are run in machine-time order
// when the sleep ends, each at its own time, so the sound, stamped in
// machine time, comes out right however late they are run; the sleep only
// bounds how late the program notices them (a key, a frame). Short enough
// for that, long enough that waiting costs next to nothing.
constexpr int64_t kMinSleepNs = 8000000;
constexpr int64_t kMaxSleepNs = 16000000;

}  // namespace

void Machine::set_clock_mode(ClockMode mode) {
    clock_mode_ = mode;
    wall_base_ns_ = monotonic_ns();
    wall_base_tick_ = now_;
}

uint64_t Machine::wall_ticks() const {
    int64_t elapsed = monotonic_ns() - wall_base_ns_;
    return wall_base_tick_ + mul_div_up(static_cast<uint64_t>(std::max<int64_t>(elapsed, 0)),
                                        tone_clock_hz(), 1000000000);
}

// ---- the devices' events ---------------------------------------------------------

void Machine::schedule_rtc() {
    uint32_t period = rtc_.periodic_ticks();
    if (is_pc98(kind_) || period == 0 || (rtc_.reg(0x0B) & Rtc146818::kPie) == 0) {
        rtc_next_ = UINT64_MAX;
        return;
    }
    // The clock's divider runs on: the next multiple of the period.
    uint64_t crystal_now = now_ * Rtc146818::kCrystalHz / tone_clock_hz();
    rtc_next_crystal_ = (crystal_now / period + 1) * period;
    rtc_next_ = rtc_tone_tick(rtc_next_crystal_);
}

// The tone tick at or after crystal tick `crystal`: 32,768 Hz is 2^15.
uint64_t Machine::rtc_tone_tick(uint64_t crystal) const {
    return (crystal * tone_clock_hz() + (Rtc146818::kCrystalHz - 1)) >> 15;
}

void Machine::schedule_mouse() {
    if (!is_pc98(kind_) || !mouse_.interrupt_on()) {
        mouse_next_ = UINT64_MAX;
        return;
    }
    uint64_t rate = mouse_.interrupts_per_second();
    for (;;) {
        uint64_t t = mouse_base_ + mul_div_up(mouse_count_ + 1, tone_clock_hz(), rate);
        if (t > now_) {
            mouse_next_ = t;
            return;
        }
        ++mouse_count_;
    }
}

// Frame k of the PC-9801's 400-line display: 56.4 frames a second, counted
// from the machine's start.
uint64_t Machine::vsync_time(uint64_t frame) const {
    return (frame * 10 * tone_clock_hz() + 563) / 564;
}

void Machine::at_time(uint64_t tick, std::function<void()> fn) {
    host_events_.emplace(std::max(tick, now_), std::move(fn));
}

// Counter 0's next rising edge, worked out again only when the counter or
// the last edge served has changed.
uint64_t Machine::timer_edge() const {
    if (!timer_edge_known_) {
        timer_edge_ = pit_.next_rising_edge(0, last_timer_edge_);
        timer_edge_known_ = true;
    }
    return timer_edge_;
}

uint64_t Machine::next_event() const {
    uint64_t t = pit_.next_change();
    t = std::min(t, vsync_next_);
    if (!host_events_.empty()) {
        t = std::min(t, host_events_.begin()->first);
    }
    t = std::min(t, timer_edge());
    t = std::min(t, rtc_next_);
    t = std::min(t, mouse_next_);
    return t;
}

void Machine::advance_to(uint64_t t) {
    for (;;) {
        uint64_t e = next_event();
        if (e > t) {
            break;
        }
        now_ = std::max(now_, e);
        pit_.advance(now_);
        if (timer_edge() <= now_) {
            last_timer_edge_ = now_;
            timer_edge_known_ = false;
            master_.raise(0);  // counter 0's OUT rises: interrupt line 0
        }
        if (rtc_next_ <= now_) {
            rtc_.periodic(rtc_next_crystal_);
            rtc_next_crystal_ += rtc_.periodic_ticks();
            rtc_next_ = rtc_tone_tick(rtc_next_crystal_);
        }
        if (mouse_next_ <= now_) {
            ++mouse_count_;
            slave_.raise(5);  // the mouse timer: slave line 5
            schedule_mouse();
        }
        if (vsync_next_ <= now_) {
            ++vsync_count_;
            vsync_next_ = vsync_time(vsync_count_ + 1);
            if (vsync_armed_) {
                vsync_armed_ = false;  // one interrupt per re-arm
                master_.raise(2);
            }
        }
        while (!host_events_.empty() && host_events_.begin()->first <= now_) {
            auto fn = std::move(host_events_.begin()->second);
            host_events_.erase(host_events_.begin());
            fn();
        }
        deliver();
    }
    if (t > now_) {
        now_ = t;
        pit_.advance(now_);
    }
    if (time_sink_) {
        time_sink_(now_);
    }
}

void Machine::poll_slow() {
    if (clock_mode_ == ClockMode::kRealTime && delivering_ == 0) {
        uint64_t wall = wall_ticks();
        if (wall > now_ + tone_clock_hz() / 4) {
            // A quarter of a second behind (the process was stopped, or the
            // host starved it): go on from here rather than replay the gap.
            wall_base_ns_ = monotonic_ns();
            wall_base_tick_ = now_;
            wall = now_;
        }
        if (wall > now_) {
            advance_to(wall);
        }
    }
    deliver();
}

void Machine::idle() {
    if (idle_hook_) {
        idle_hook_();
    }
    if (clock_mode_ == ClockMode::kFast) {
        uint64_t e = next_event();
        if (e == UINT64_MAX) {
            e = now_ + tone_clock_hz() / 1000;  // nothing will happen: let a millisecond pass
        }
        advance_to(std::max(e, now_));
        deliver();
        return;
    }
    uint64_t e = next_event();
    uint64_t wall = wall_ticks();
    int64_t wait_ns = kMinSleepNs;
    if (e > wall) {
        uint64_t until = mul_div_up(e - wall, 1000000000, tone_clock_hz());
        wait_ns = std::clamp<int64_t>(static_cast<int64_t>(std::min<uint64_t>(until, 1u << 30)),
                                      kMinSleepNs, kMaxSleepNs);
    }
    timespec ts{0, static_cast<long>(wait_ns)};
    nanosleep(&ts, nullptr);
    poll();
}

// ---- interrupt delivery --------------------------------------------------------------

void Machine::deliver() {
    while (interrupt_flag_ && (master_.irr() | slave_.irr()) != 0) {
        int cascade = cascade_line();
        uint8_t slave_request = slave_.next() >= 0 ? static_cast<uint8_t>(1u << cascade) : 0;
        int line = master_.next(slave_request);
        if (line < 0) {
            return;
        }
        uint8_t vector;
        if (line == cascade && slave_request != 0) {
            int s = slave_.next();
            master_.acknowledge(line);
            slave_.acknowledge(s);
            vector = static_cast<uint8_t>(slave_base() + s);
        } else {
            master_.acknowledge(line);
            vector = static_cast<uint8_t>(0x08 + line);
        }
        run_hardware_vector(vector);
    }
}

void Machine::run_hardware_vector(uint8_t vector_number) {
    SysFar target = vector(vector_number);
    uint32_t linear = Memory::linear(target.seg, target.off);
    // The routine found for this vector last time, while the vector is the same.
    RoutineCache& cache = routine_cache_[vector_number];
    if (cache.service == nullptr || cache.linear != linear) {
        auto found = routines_.find(linear);
        cache.linear = linear;
        cache.service = found == routines_.end() ? nullptr : &found->second;
    }
    if (cache.service == nullptr) {
        error("interrupt " + hex(vector_number, 2) + "h: vector " + hex(target.seg, 4) + ":" +
              hex(target.off, 4) + " leads to no code the model has");
        return;  // left in service: the line stalls, visibly
    }
    ++delivered_[vector_number];
    if (log_deliveries_) {
        deliveries_.push_back(Delivery{now_, vector_number});
    }
    SysRegs unused{};
    ++delivering_;
    interrupt_flag_ = false;  // the processor enters with interrupts off
    (*cache.service)(unused);
    interrupt_flag_ = true;  // IRET restores the interrupted code's flag
    --delivering_;
}

}  // namespace host
