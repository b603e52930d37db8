// The machine's time: virtual time, counted in ticks of the tone clock (the
// 8253's) on the clockwork that the chips schedule their events on; real
// time, which virtual time follows in real-time mode; the machine's pace,
// the time the main program's own work takes (system/host/pace.cpp); and the
// host's own events (terminal input, a time limit) at set machine times.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "system/host/chip_host.h"
#include "system/host/clockwork.h"

namespace host {

// How virtual time passes: with the wall clock (the program sleeps at
// plat_idle), or by jumping to the next event at plat_idle (a whole session
// as fast as the processor allows, exactly repeatable).
enum class ClockMode { kRealTime, kFast };

// The host's monotonic clock in nanoseconds (real time follows it unless
// TimeBase::set_wall_clock gives another).
int64_t monotonic_ns();

class Processor;

class TimeBase {
public:
    // `cpu` delivers the interrupts that events raise, and is told when
    // the clock mode or the pace changes.
    TimeBase(uint32_t tone_hz, Processor& cpu)
        : clock_(tone_hz), cpu_(cpu), console_cost_(console_char_ticks(tone_hz)) {}
    TimeBase(const TimeBase&) = delete;
    TimeBase& operator=(const TimeBase&) = delete;

    Clockwork& clock() { return clock_; }
    uint32_t tone_clock_hz() const { return clock_.tone_hz(); }
    uint64_t now() const { return clock_.now(); }
    ClockMode clock_mode() const { return clock_mode_; }
    void set_clock_mode(ClockMode mode);

    // The host's events get their timer, after the chips' (so that at one
    // tick they run last).
    void start_host_events() { host_timer_ = clock_.add_timer(&TimeBase::host_events_due, this); }
    // Runs `fn` when virtual time reaches `tick` (as an event of its own,
    // so fast mode stops there).
    void at_time(uint64_t tick, std::function<void()> fn);
    // The same, but ahead of the events already set for that tick: a source
    // that sets its events one at a time (an input trace read as it plays)
    // keeps the place it would have had with all of them set at its start.
    void at_time_first(uint64_t tick, std::function<void()> fn);
    // Called at every plat_idle, before time moves on (terminal input): a
    // plain call, or a function kept here.
    void set_idle_hook(Hook hook) {
        idle_function_ = nullptr;
        idle_hook_ = hook;
    }
    void set_idle_hook(std::function<void()> hook) {
        idle_function_ = std::move(hook);
        idle_hook_ = Hook{};
        if (idle_function_) {
            idle_hook_ = Hook{[](void* fn) { (*static_cast<std::function<void()>*>(fn))(); },
                              &idle_function_};
        }
    }
    // The wait for the wall clock at plat_idle in real time: up to `ns`
    // nanoseconds, or less when the host has input for the machine, which
    // ends the wait early (true: the wait was cut short). Time then does not
    // move at this idle point, so the idle hook reads the input at the next
    // one at once, and the machine's time goes on with the wall clock as
    // before. Without a hook, a sleep of the whole time.
    struct WaitHook {
        bool (*fn)(void* ctx, int64_t ns) = nullptr;
        void* ctx = nullptr;
    };
    void set_wait_hook(WaitHook hook) { wait_hook_ = hook; }
    // plat_idle: time passes to the next event (fast) or with the wall clock.
    void idle();
    // In real time, the shortest sleep of idle() without a wake grid.
    static constexpr int64_t kMinSleepNs = 8000000;

    // The clock that real time follows, in nanoseconds: the host's
    // monotonic clock unless set (a sound device's, so that the machine
    // keeps to the pace at which its sound is played). Setting it, or
    // clearing it (fn null), keeps the machine's time where it is.
    struct WallClock {
        int64_t (*fn)(void* ctx) = nullptr;
        void* ctx = nullptr;
    };
    void set_wall_clock(WallClock clock);
    // In real time, the machine's wakes fall on a grid of that clock: at
    // origin_ns + k * period_ns, every period, and a wait for an event
    // between two of them ends at the next. `on_wake` is called once the
    // machine's time has reached each wake (a sound device's buffer is
    // rendered there, before the device comes for it). plat_idle still
    // returns at the machine's own events only, as in fast mode. A period of
    // 0 leaves the wakes to the events (and the shortest sleep).
    void set_wake_grid(int64_t origin_ns, int64_t period_ns, Hook on_wake = {});
    // In real time, the machine's time falls `ns` behind the clock it
    // follows from now on: it waits that much longer (a sound device's
    // queue holds that much more than its lead, and plays it down).
    void hold_back(int64_t ns) {
        wall_base_ns_ += ns;
        find_next_wake();
    }
    // In real time, how far the machine's time is behind the clock it
    // follows, in nanoseconds (negative: ahead of it).
    int64_t lag_ns() const;

    // The machine's pace: the 386's costs of system/host/pace.cpp from now
    // on, in both clock modes: a DOS or BIOS call (in fast mode; a console
    // character or a key check takes its own time instead), a key check
    // (function 0Bh of interrupt 21h), and the main program's own code
    // between two primitive calls (charge_code). Until then only a console
    // character (interrupt 29h, function 06h of interrupt 21h) is charged, so
    // that the model's own tests time only what the devices do.
    void keep_machine_pace();
    // Whether the main program's own code takes time (keep_machine_pace).
    bool code_takes_time() const { return code_cost_ != 0; }
    // At every primitive call of the main program but INT (whose service
    // owes its own time) and idle: the time its own code took since the
    // previous call passes (system/host/processor.h).
    void charge_code();
    // A service's own time, owed to the main program until it returns.
    void owe_console_char() { owed_ += console_cost_; }
    void owe_key_check() { owed_ += key_check_cost_; }
    // A service called through a vector has returned: the main program's
    // time passes by what it owes, or in fast mode by the cost of any call;
    // an interrupt routine's calls take no time of the main program's.
    void service_returned(bool in_interrupt_routine) {
        uint64_t cost = owed_;
        owed_ = 0;
        if (in_interrupt_routine) {
            return;
        }
        if (cost == 0 && clock_mode_ == ClockMode::kFast) {
            cost = service_cost_;
        }
        if (cost != 0) {
            spend(cost);
        }
    }

    // Machine time the main program spends (not an interrupt routine): it
    // passes at once, and in real time the program then waits for the wall
    // clock whenever it is ahead by more than a little, so that it never runs
    // faster than the machine would.
    void spend(uint64_t ticks) {
        advance_to(now() + ticks);
        if (clock_mode_ == ClockMode::kRealTime) {
            wait_for_wall_clock();
        }
    }
    // Moves time to `t`, running every event on the way and delivering the
    // interrupts they raise as they come.
    void advance_to(uint64_t t) {
        if (clock_.next() <= t) {
            advance_through_events(t);
        } else {
            if (t > now()) {
                clock_.set_now(t);
            }
            if (now() >= time_sink_from_ && time_sink_) {
                time_sink_(now());
            }
        }
        if (now() >= grid_next_) {
            passed_wake();
        }
    }
    // The tick of the next event of any device, or UINT64_MAX.
    uint64_t next_event() const { return clock_.next(); }
    // Real time: time moves on to the wall clock, unless it is far behind it
    // (far_behind: then the wall clock is taken to be where the machine is).
    void catch_up();

    // Called whenever time has moved on, with the new time.
    void set_time_sink(std::function<void(uint64_t)> sink) {
        time_sink_ = std::move(sink);
        time_sink_from_ = 0;
    }
    // The time sink is not called again before time reaches `tick` (a sink
    // that has work only now and then saves the calls in between).
    void set_time_sink_from(uint64_t tick) { time_sink_from_ = tick; }

private:
    // The 386's time for a console character, in ticks of a tone clock.
    static uint64_t console_char_ticks(uint32_t tone_hz);
    static void host_events_due(void* time_base);
    void advance_through_events(uint64_t t);
    bool far_behind(uint64_t wall);
    int64_t wall_ns() const {
        return wall_clock_.fn != nullptr ? wall_clock_.fn(wall_clock_.ctx) : monotonic_ns();
    }
    void rebase_wall();
    uint64_t wall_ticks() const;
    // The first tick of the wake grid after now.
    uint64_t next_wake() const;
    // Real-time idle with a wake grid: sleeps from wake to wake until the
    // event `e` (or input) comes.
    void idle_on_grid(uint64_t e, uint64_t wall);
    // Time has reached the next wake of the grid (however it got there:
    // a sleep, an event, the program's own work): the wake hook, once.
    void passed_wake();
    // The next wake of the grid after now, or none: where the grid or the
    // clock's base has changed.
    void find_next_wake() { grid_next_ = grid_period_ns_ != 0 ? next_wake() : UINT64_MAX; }
    // In real time, after spend: the main program waits while it is ahead
    // of the wall clock by more than a little.
    void wait_for_wall_clock();
    // The wait of a real-time idle point: true when input cut it short.
    bool wait(int64_t ns);

    Clockwork clock_;
    Processor& cpu_;
    ClockMode clock_mode_ = ClockMode::kFast;
    int64_t wall_base_ns_ = 0;  // wall clock at wall_base_tick_ (real time)
    uint64_t wall_base_tick_ = 0;
    uint64_t service_cost_ = 0;
    uint64_t console_cost_ = 0;
    uint64_t key_check_cost_ = 0;
    uint64_t code_cost_ = 0;
    // Machine time a service owes the main program, spent when it returns.
    uint64_t owed_ = 0;
    // Host events, by time, on a timer of their own (the last one).
    std::multimap<uint64_t, std::function<void()>> host_events_;
    int host_timer_ = -1;
    Hook idle_hook_;
    WaitHook wait_hook_;
    std::function<void()> idle_function_;
    WallClock wall_clock_;
    int64_t grid_origin_ns_ = 0;
    int64_t grid_period_ns_ = 0;       // 0: no wake grid
    uint64_t grid_reached_ = 0;        // the last wake slept for
    uint64_t grid_next_ = UINT64_MAX;  // the next wake on_wake_ is to be called for
    Hook on_wake_;
    std::function<void(uint64_t)> time_sink_;
    uint64_t time_sink_from_ = 0;
};

}  // namespace host
