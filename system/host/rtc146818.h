// The PC/AT real-time clock (MC146818): an index port and a data port over
// its registers. Modelled: register A's rate select, register B's periodic
// interrupt enable, register C's flags (PF, IRQF) cleared by reading it,
// register D's valid-RAM bit, and the periodic interrupt on IRQ 8. Time is
// the tick count of the clock's 32,768 Hz crystal. The periodic flag is set
// at the rate whether or not the interrupt is enabled: while it is, the chip
// sets its timer at the crystal tick of its next flag; while it is not, a
// read of register C finds the flag from the time, with no event.
#pragma once

#include <array>
#include <cstdint>

#include "system/host/chip_host.h"
#include "system/ports.h"

namespace host {

class Rtc146818 {
public:
    static constexpr uint32_t kCrystalHz = 32768;

    // The machine's side: time and a timer, and the line IRQF drives (an
    // edge when it rises)
    void bind(ChipHost host);
    // Ports: register 0 the index (write), 1 the data.
    void port_write(unsigned reg, uint8_t value) {
        if (reg == 0) {
            write_index(value);
            return;
        }
        write_data(value);
        schedule();
    }
    uint8_t port_read(unsigned) { return read_data(); }

    void write_index(uint8_t value) { index_ = static_cast<uint8_t>(value & RTC_INDEX_BITS); }
    void write_data(uint8_t value);
    uint8_t read_data() {
        if (index_ != RTC_REG_C) {
            return regs_[index_];
        }
        if (bound_) {
            catch_up();
        }
        uint8_t v = regs_[RTC_REG_C];
        regs_[RTC_REG_C] = 0;  // reading C clears every flag
        return v;
    }

    // Crystal ticks between periodic flags, 0 when the rate selects none.
    uint32_t periodic_ticks() const;
    // The periodic flag of crystal tick `tick` (a multiple of the period).
    void periodic(uint64_t tick);

    uint8_t reg(int r) const { return regs_[static_cast<size_t>(r)]; }

private:
    bool periodic_enabled() const { return (regs_[RTC_REG_B] & RTC_B_PERIODIC) != 0; }
    void schedule();
    // A flag whose time has passed unheard (the interrupt off) is in register C.
    void catch_up() {
        if (host_.now() >= next_flag_tick_) {
            flag_passed();
        }
    }
    void flag_passed();
    static void periodic_due(void* rtc);

    ChipHost host_;
    ChipTimer timer_;
    bool bound_ = false;
    uint64_t next_flag_ = 0;                       // crystal tick of the next periodic flag
    uint64_t next_flag_tick_ = ChipTimer::kNever;  // and its tone tick
    uint32_t period_ = 0;                          // periodic_ticks() as of the last register write
    std::array<uint8_t, RTC_REGISTERS> regs_ = init();
    uint8_t index_ = RTC_REG_D;
    static std::array<uint8_t, RTC_REGISTERS> init() {
        std::array<uint8_t, RTC_REGISTERS> r{};
        r[RTC_REG_A] = RTC_A_DIVIDER_32K | RTC_RATE_1024;
        r[RTC_REG_B] = RTC_B_24_HOUR;
        r[RTC_REG_D] = RTC_D_VALID;
        return r;
    }
};

}  // namespace host
