// The model's clockwork: timers fire at their ticks, those of one tick in
// the order they were added; a periodic event set count after count of a
// chip's own clock falls on the first tone tick at or after each count, with
// no drift; a cancelled timer stays silent; and the next event is always the
// earliest timer's, however the timers were set, moved and fired.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "system/host/chip_host.h"
#include "system/host/clockwork.h"

namespace {

using host::ChipClock;
using host::Clockwork;

constexpr uint32_t kToneHz = 2457600;  // the PC-9801's tone clock

// A clockwork and a handful of timers, each noting its firings (which timer,
// at what time) and then doing what the test asks of it.
class ClockworkTest : public ::testing::Test {
protected:
    struct Probe {
        ClockworkTest* test;
        int index;
        std::function<void()> then;
    };
    static void fire(void* probe) {
        auto* p = static_cast<Probe*>(probe);
        p->test->fired_.emplace_back(p->index, p->test->clock_.now());
        if (p->then) {
            p->then();
        }
    }
    // Adds `n` timers, numbered from 0 in the order added.
    void add(int n) {
        probes_.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            probes_.push_back(Probe{this, i, nullptr});
            timers_.push_back(clock_.add_timer(&ClockworkTest::fire, &probes_.back()));
        }
    }
    void set(int i, uint64_t tick) { clock_.set(timers_[static_cast<size_t>(i)], tick); }
    void then(int i, std::function<void()> fn) {
        probes_[static_cast<size_t>(i)].then = std::move(fn);
    }
    // Time moves on event by event, as the machine moves it, up to `t`.
    void run_to(uint64_t t) {
        while (clock_.next() <= t) {
            clock_.set_now(std::max(clock_.now(), clock_.next()));
            clock_.fire_due();
        }
        clock_.set_now(std::max(clock_.now(), t));
    }

    Clockwork clock_{kToneHz};
    std::vector<Probe> probes_;
    std::vector<int> timers_;
    std::vector<std::pair<int, uint64_t>> fired_;  // (timer, time) in firing order
};

using Fired = std::vector<std::pair<int, uint64_t>>;

TEST_F(ClockworkTest, timers_fire_at_their_ticks_and_those_of_one_tick_in_the_order_added) {
    add(4);
    // Set in another order than added.
    set(3, 50);
    set(2, 20);
    set(1, 50);
    set(0, 50);
    run_to(100);
    EXPECT_EQ(fired_, (Fired{{2, 20}, {0, 50}, {1, 50}, {3, 50}}));
}

TEST_F(ClockworkTest, a_timer_fires_once_and_is_off_until_it_is_set_again) {
    add(2);
    set(0, 10);
    run_to(1000);
    EXPECT_EQ(fired_, (Fired{{0, 10}}));
    EXPECT_EQ(clock_.due(timers_[0]), Clockwork::kNever);
    EXPECT_EQ(clock_.next(), Clockwork::kNever);
}

TEST_F(ClockworkTest,
       a_timer_set_from_a_timers_function_for_now_fires_in_the_same_round_only_if_added_later) {
    add(3);
    // Timer 1, firing at 10, sets timer 0 (added before it) and timer 2
    // (added after it) for now: timer 2 follows in the same round, timer 0
    // waits for the next round at the same tick.
    then(1, [this] {
        set(0, 10);
        set(2, 10);
    });
    set(1, 10);
    clock_.set_now(10);
    clock_.fire_due();
    EXPECT_EQ(fired_, (Fired{{1, 10}, {2, 10}}));
    EXPECT_EQ(clock_.next(), 10u);
    clock_.fire_due();
    EXPECT_EQ(fired_, (Fired{{1, 10}, {2, 10}, {0, 10}}));
}

TEST_F(ClockworkTest, a_cancelled_timer_never_fires_and_the_next_event_moves_past_it) {
    add(3);
    set(0, 10);
    set(1, 20);
    set(2, 30);
    clock_.cancel(timers_[0]);
    EXPECT_EQ(clock_.next(), 20u);
    // Timer 1 cancels timer 2, due after it.
    then(1, [this] { clock_.cancel(timers_[2]); });
    run_to(100);
    EXPECT_EQ(fired_, (Fired{{1, 20}}));
    EXPECT_EQ(clock_.next(), Clockwork::kNever);
}

// A periodic event of a chip's clock that does not divide the tone clock:
// the PC-9801 display's 56.4 frames a second (43,574.47 tone ticks each).
TEST_F(ClockworkTest,
       a_periodic_event_set_count_after_count_falls_on_the_first_tick_of_each_count) {
    constexpr ChipClock kFrames{564, 10, 1000};  // count 0 at tone tick 1000
    constexpr uint64_t kCount = 20000;
    add(1);
    uint64_t count = 1;
    std::vector<uint64_t> ticks;
    then(0, [&] {
        ticks.push_back(clock_.now());
        clock_.set(timers_[0], kFrames, ++count);
    });
    clock_.set(timers_[0], kFrames, count);
    // 20,000 frames: 354.6 s, about 871 million ticks.
    run_to(1000 + kCount * kToneHz * 10 / 564 + kToneHz);
    ASSERT_GE(ticks.size(), kCount);
    for (uint64_t k = 1; k <= kCount; ++k) {
        const uint64_t t = ticks[k - 1];
        // Count k is reached at t and not a tick before: k * 10 / 564 s after the origin, rounded
        // up.
        ASSERT_EQ(t, 1000 + (k * kToneHz * 10 + 563) / 564) << "count " << k;
        ASSERT_EQ(clock_.count_at(kFrames, t), k);
        ASSERT_EQ(clock_.count_at(kFrames, t - 1), k - 1);
    }
}

TEST_F(ClockworkTest, conversions_count_from_the_clocks_origin_and_round_toward_the_later_tick) {
    constexpr ChipClock kCrystal{32768};      // a power of two
    constexpr ChipClock kLate{1000, 1, 500};  // count 0 at tick 500
    EXPECT_EQ(clock_.tick_of(kCrystal, 0), 0u);
    EXPECT_EQ(clock_.tick_of(kCrystal, 1), 75u);  // 75 tone ticks a count exactly
    EXPECT_EQ(clock_.tick_of(kCrystal, 3), 225u);
    EXPECT_EQ(clock_.count_at(kCrystal, 224), 2u);
    EXPECT_EQ(clock_.tick_of(kLate, 3), 500u + 7373);  // 7372.8 ticks, rounded up
    EXPECT_EQ(clock_.count_at(kLate, 499), 0u);        // before the origin
    EXPECT_EQ(clock_.count_at(kLate, 500 + 7372), 2u);
    EXPECT_EQ(clock_.count_at(kLate, 500 + 7373), 3u);
}

// The queue keeps the earliest tick at hand rather than searching: whatever
// is set, moved, cancelled or fired, and from wherever (a timer's own
// function included), next() is the least tick of every timer, and each
// timer fires at its tick exactly.
TEST_F(ClockworkTest, the_next_event_is_always_the_earliest_timers_tick) {
    constexpr int kTimers = 6;
    add(kTimers);
    std::mt19937 random(20240601);
    auto earliest = [this] {
        uint64_t t = Clockwork::kNever;
        for (int i : timers_) {
            t = std::min(t, clock_.due(i));
        }
        return t;
    };
    std::vector<uint64_t> due(kTimers, Clockwork::kNever);  // as set
    auto put = [&](int i, uint64_t tick) {
        due[static_cast<size_t>(i)] = tick;
        set(i, tick);
    };
    // Any timer moved to any tick from now to 40 on, or off.
    auto move_one = [&] {
        const int i = static_cast<int>(random() % kTimers);
        const uint64_t r = random() % 48;
        put(i, r >= 41 ? Clockwork::kNever : clock_.now() + r);
    };
    for (int i = 0; i < kTimers; ++i) {
        then(i, [&, i] {
            // At the tick it was set for; then it or another is set again.
            ASSERT_EQ(due[static_cast<size_t>(i)], clock_.now()) << "timer " << i;
            due[static_cast<size_t>(i)] = Clockwork::kNever;
            if (random() % 4 != 0) {
                put(i, clock_.now() + 1 + random() % 30);
            }
            if (random() % 3 == 0) {
                move_one();
            }
        });
    }
    for (int step = 0; step < 20000; ++step) {
        if (random() % 2 == 0) {
            move_one();
            ASSERT_EQ(clock_.next(), earliest()) << "step " << step;
            continue;
        }
        const uint64_t e = clock_.next();
        if (e == Clockwork::kNever) {
            continue;
        }
        const size_t before = fired_.size();
        clock_.set_now(std::max(clock_.now(), e));
        clock_.fire_due();
        ASSERT_GT(fired_.size(), before) << "step " << step;  // something was due
        ASSERT_EQ(clock_.next(), earliest()) << "step " << step;
        ASSERT_GE(clock_.next(), clock_.now());  // nothing overdue
    }
}

// A chip's own view: a timer asked of its host, set in its clock's counts.
TEST(ChipHost, a_chips_timer_is_set_in_its_clocks_counts_and_fires_its_function) {
    Clockwork clock(kToneHz);
    host::ChipHost chip_host(clock);
    int fired = 0;
    host::ChipTimer timer = chip_host.add_timer([](void* n) { ++*static_cast<int*>(n); }, &fired);
    EXPECT_EQ(timer.due(), host::ChipTimer::kNever);
    constexpr ChipClock kOpnTimer{3993600, 72};  // a timer's step: 72 clocks of 3.9936 MHz
    timer.set(kOpnTimer, 3);
    EXPECT_EQ(timer.due(), 133u);  // 132.9 tone ticks, rounded up
    EXPECT_EQ(clock.next(), 133u);
    clock.set_now(132);
    clock.fire_due();
    EXPECT_EQ(fired, 0);
    clock.set_now(133);
    clock.fire_due();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(chip_host.count_now(kOpnTimer), 3u);
    timer.set(200);
    timer.cancel();
    EXPECT_EQ(clock.next(), Clockwork::kNever);
}

}  // namespace
