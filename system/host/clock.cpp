// Virtual time and real time. Time is counted in ticks of the tone clock, the
// 8253's; the chips schedule their events on the clockwork
// (system/host/clockwork.h), and so do the host's own events. The interrupts
// that events raise are delivered as they come (system/host/processor.h).
#include <time.h>

#include <algorithm>

#include "system/host/processor.h"
#include "system/host/time_base.h"

namespace host {

int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

namespace {

// a * b / c rounded up, without overflow for the counts used here.
uint64_t mul_div_up(uint64_t a, uint64_t b, uint64_t c) {
    Uint128 p = static_cast<Uint128>(a) * b;
    return static_cast<uint64_t>((p + c - 1) / c);
}

// Sleeps at plat_idle in real time. Events are run in machine-time order
// when the sleep ends, each at its own time, so the sound, stamped in
// machine time, comes out right however late they are run; the sleep only
// bounds how late the program notices them (a key, a frame). Short enough
// for that, long enough that waiting costs next to nothing. The shortest
// sleep is kMinSleepNs; with a wake grid (set_wake_grid) the grid's points
// end the sleeps instead.
constexpr int64_t kMaxSleepNs = 16000000;
// How far the machine's time may run ahead of the wall clock in real time
// before the program waits for it: a sleep for each console character would
// cost more than the character, and a lead much longer would add to the
// sound device's.
constexpr int64_t kAheadNs = 1000000;
// How far short of a wake of the grid the clock may be when the sleep for it ends.
constexpr uint64_t kWakeSlack = 250000;

}  // namespace

void TimeBase::set_clock_mode(ClockMode mode) {
    clock_mode_ = mode;
    cpu_.update_steady();
    rebase_wall();
}

void TimeBase::rebase_wall() {
    wall_base_ns_ = wall_ns();
    wall_base_tick_ = now();
    find_next_wake();
}

void TimeBase::passed_wake() {
    grid_next_ = next_wake();
    if (on_wake_.fn != nullptr) {
        on_wake_();
    }
}

void TimeBase::set_wall_clock(WallClock clock) {
    wall_clock_ = clock;
    rebase_wall();
}

void TimeBase::set_wake_grid(int64_t origin_ns, int64_t period_ns, Hook on_wake) {
    grid_origin_ns_ = origin_ns;
    grid_period_ns_ = std::max<int64_t>(period_ns, 0);
    on_wake_ = on_wake;
    find_next_wake();
}

uint64_t TimeBase::wall_ticks() const {
    int64_t elapsed = wall_ns() - wall_base_ns_;
    return wall_base_tick_ + mul_div_up(static_cast<uint64_t>(std::max<int64_t>(elapsed, 0)),
                                        tone_clock_hz(), 1000000000);
}

// The clockwork's events

void TimeBase::at_time(uint64_t tick, std::function<void()> fn) {
    uint64_t at = std::max(tick, now());
    host_events_.emplace(at, std::move(fn));
    if (at < clock_.due(host_timer_)) {
        clock_.set(host_timer_, at);
    }
}

void TimeBase::at_time_first(uint64_t tick, std::function<void()> fn) {
    uint64_t at = std::max(tick, now());
    // Placed just before the hint: before every event already at `at`.
    host_events_.emplace_hint(host_events_.lower_bound(at), at, std::move(fn));
    if (at < clock_.due(host_timer_)) {
        clock_.set(host_timer_, at);
    }
}

// Every host event due by now, in time order (those added for now included).
void TimeBase::host_events_due(void* time_base) {
    auto* m = static_cast<TimeBase*>(time_base);
    auto& events = m->host_events_;
    while (!events.empty() && events.begin()->first <= m->now()) {
        auto fn = std::move(events.begin()->second);
        events.erase(events.begin());
        fn();
    }
    m->clock_.set(m->host_timer_, events.empty() ? Clockwork::kNever : events.begin()->first);
}

// Each tick with events: every chip's event due there, in wiring order, then
// the interrupts they raised.
void TimeBase::advance_through_events(uint64_t t) {
    for (;;) {
        uint64_t e = clock_.next();
        if (e > t) {
            break;
        }
        clock_.set_now(std::max(now(), e));
        clock_.fire_due();
        cpu_.deliver();
    }
    if (t > now()) {
        clock_.set_now(t);
    }
    if (now() >= time_sink_from_ && time_sink_) {
        time_sink_(now());
    }
}

bool TimeBase::far_behind(uint64_t wall) {
    if (wall <= now() + tone_clock_hz() / 4) {
        return false;
    }
    // A quarter of a second behind (the process was stopped, or the host
    // starved it): go on from here rather than replay the gap.
    rebase_wall();
    return true;
}

int64_t TimeBase::lag_ns() const {
    const uint64_t wall = wall_ticks();
    const int64_t ticks =
        wall >= now() ? static_cast<int64_t>(wall - now()) : -static_cast<int64_t>(now() - wall);
    const int64_t hz = tone_clock_hz();
    return ticks / hz * 1000000000 + ticks % hz * 1000000000 / hz;
}

uint64_t TimeBase::next_wake() const {
    // The machine's time now on the wall clock, and the grid's next point after it.
    const int64_t now_ns =
        wall_base_ns_ + static_cast<int64_t>(static_cast<Uint128>(now() - wall_base_tick_) *
                                             1000000000 / tone_clock_hz());
    int64_t k = (now_ns - grid_origin_ns_) / grid_period_ns_;
    if (grid_origin_ns_ + k * grid_period_ns_ <= now_ns) {
        ++k;
    }
    const int64_t at_ns = grid_origin_ns_ + k * grid_period_ns_;
    const uint64_t at = wall_base_tick_ + mul_div_up(static_cast<uint64_t>(at_ns - wall_base_ns_),
                                                     tone_clock_hz(), 1000000000);
    return std::max(at, now() + 1);
}

void TimeBase::idle_on_grid(uint64_t e, uint64_t wall) {
    for (;;) {
        // A wake slept for counts as reached, even where the clock that the
        // sleep was reckoned on came a little short of it.
        wall = std::max(wall, grid_reached_);
        if (e <= wall) {
            advance_to(std::max(e, now()));
            return;
        }
        // The event is ahead: sleep to the first wake at or after it, or
        // to the next wake, to render the sound there and sleep on.
        const uint64_t wake = next_wake();
        if (wake > wall) {
            const uint64_t ns = mul_div_up(wake - wall, 1000000000, tone_clock_hz());
            if (ns > static_cast<uint64_t>(kMaxSleepNs)) {
                wait(kMaxSleepNs);  // no time passes: the idle hook hears the user meanwhile
                return;
            }
            if (wait(static_cast<int64_t>(ns))) {
                return;  // input: read at the next idle point at once
            }
            // The clock may come a little short of the wake it was slept for
            // (its rounding to ticks, a device's clock that strays a little):
            // that counts as reached. A clock that stood meanwhile (a sound
            // device that found its queue short) is slept for again.
            wall = wall_ticks();
            if (wall + kWakeSlack * tone_clock_hz() / 1000000000 < wake) {
                continue;
            }
            grid_reached_ = wake;
        }
        if (e <= wake) {
            advance_to(e);
            return;
        }
        advance_to(wake);  // the wake hook renders the sound up to here
        e = next_event();
        if (e == UINT64_MAX) {
            e = now() + tone_clock_hz() / 1000;
        }
        wall = wall_ticks();
        if (far_behind(wall)) {
            wall = now();
        }
    }
}

void TimeBase::catch_up() {
    uint64_t wall = wall_ticks();
    if (!far_behind(wall) && wall > now()) {
        advance_to(wall);
    }
}

void TimeBase::idle() {
    if (idle_hook_.fn != nullptr) {
        idle_hook_();
    }
    if (clock_mode_ == ClockMode::kFast) {
        uint64_t e = next_event();
        if (e == UINT64_MAX) {
            e = now() + tone_clock_hz() / 1000;  // nothing will happen: let a millisecond pass
        }
        advance_to(std::max(e, now()));
        cpu_.deliver();
        return;
    }
    // In real time the machine's time goes from event to event as in fast
    // mode, the wall clock only holding it back: an event still ahead of the
    // wall clock is waited for (a sleep of at least the shortest, so that the
    // events of one sleep are then run one wake-up each without sleeping);
    // one further ahead than kMaxSleepNs ends the wait with no time passed,
    // so that the idle hook hears the user meanwhile, as does input that
    // comes during the wait (the wait hook ends the wait as it comes). The
    // program therefore sees its events at the same machine times however
    // late the host wakes it, and a session replays exactly.
    uint64_t e = next_event();
    if (e == UINT64_MAX) {
        e = now() + tone_clock_hz() / 1000;
    }
    uint64_t wall = wall_ticks();
    if (far_behind(wall)) {
        wall = now();
    }
    if (grid_period_ns_ != 0 && !cpu_.in_interrupt_routine()) {
        idle_on_grid(e, wall);
        cpu_.deliver();
        return;
    }
    if (e > wall) {
        uint64_t until = mul_div_up(e - wall, 1000000000, tone_clock_hz());
        int64_t wait_ns = std::clamp<int64_t>(
            static_cast<int64_t>(std::min<uint64_t>(until, 1u << 30)), kMinSleepNs, kMaxSleepNs);
        // Input that cuts the wait short is read at the next idle point at
        // once: no time passes here, as when the event is further away.
        if (wait(wait_ns) || static_cast<int64_t>(until) > kMaxSleepNs) {
            cpu_.deliver();
            return;
        }
    }
    if (!cpu_.in_interrupt_routine()) {
        advance_to(std::max(e, now()));
    }
    cpu_.deliver();
}

bool TimeBase::wait(int64_t ns) {
    if (wait_hook_.fn != nullptr) {
        return wait_hook_.fn(wait_hook_.ctx, ns);
    }
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    nanosleep(&ts, nullptr);
    return false;
}

void TimeBase::wait_for_wall_clock() {
    uint64_t wall = wall_ticks();
    if (far_behind(wall)) {
        return;
    }
    if (now() > wall && (now() - wall) * 1000000000 / tone_clock_hz() > kAheadNs) {
        uint64_t ns = mul_div_up(now() - wall, 1000000000, tone_clock_hz());
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        nanosleep(&ts, nullptr);
    }
}

}  // namespace host
