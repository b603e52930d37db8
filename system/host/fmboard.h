// The FM board: its YM2203 (OPN) as the processor sees it at the address and
// data ports. Every register write is passed on, with its tick, to whoever
// makes the sound (the chip's synthesis, system/host/ym2203.h) and to a VGM
// file; the board itself keeps the registers for reads, and runs the chip's
// timers A and B, their flags in the status register and the interrupt line.
//
// Timer A overflows every 1024 - NA samples of the chip (72 master clocks
// each: 18.0 us to 18.5 ms at 3,993,600 Hz), timer B every 16 x (256 - NB)
// samples (288 us to 73.6 ms). A timer counts while its load bit is set and
// starts from zero when the bit is set; at each overflow its flag is set if
// its enable bit is, and the line is high while a flag is set. The chip is
// never busy in the model: a write takes effect at once.
#pragma once

#include <cstdint>
#include <functional>

#include "system/host/chip_host.h"
#include "system/host/ym2203.h"

namespace host {

class FmBoard {
public:
    // Port registers: the address (status on reads) and the data.
    enum : unsigned { kAddress = 0, kData = 1 };
    // The chip's sample clock: master / 72.
    static constexpr ChipClock kSamples{Ym2203::kMasterClockHz, Ym2203::kClocksPerSample};

    void bind(ChipHost host);
    uint8_t port_read(unsigned reg);
    void port_write(unsigned reg, uint8_t value);

    // Every register write from now on, in time order.
    void set_write_sink(std::function<void(const OpnWrite&)> sink) { sink_ = std::move(sink); }

    uint8_t status() const { return flags_; }
    uint8_t reg(uint8_t r) const { return regs_[r]; }

private:
    struct Timer {
        ChipTimer timer;
        ChipClock clock{};  // the chip's samples from the load on
        uint64_t next = 0;  // the sample of the next overflow
        bool running = false;
    };
    static void timer_a_due(void* board);
    static void timer_b_due(void* board);
    void write_register(uint8_t r, uint8_t value);
    void control(uint8_t value);
    void start(Timer& t, uint64_t period);
    void overflow(Timer& t, uint64_t period, uint8_t enable, uint8_t flag);
    uint64_t period_a() const;
    uint64_t period_b() const;

    ChipHost host_;
    std::function<void(const OpnWrite&)> sink_;
    uint8_t address_ = 0;
    uint8_t regs_[256] = {};
    uint8_t flags_ = 0;
    Timer a_, b_;
};

}  // namespace host
