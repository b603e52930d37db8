// The PC-9801 bus-mouse interface: an 8255 (ports A, B, C and control) and
// the interrupt-rate port.
//
// Port A (read): bits 0-3 the selected four bits of a latched motion count,
// bit 5 the right button and bit 7 the left button (0 while held). Port C
// (written whole or bit by bit through the control port): bit 7 latch (its
// rising edge takes the motion counted since the last latch and starts
// counting afresh), bit 6 axis (0 horizontal, 1 vertical), bit 5 half (0 low
// four bits, 1 high four bits), bit 4 the timer interrupt off. A mode word
// clears port C's outputs. The rate code picks 120, 60, 30 or 15 timer
// interrupts per second on slave line 5 (interrupt request 13): the timer
// counts its interrupts from the tick the rate was last written, and while
// the interrupt is off the count runs on unheard.
#pragma once

#include <cstdint>

#include "system/host/chip_host.h"
#include "system/ports.h"

namespace host {

class MouseInterface8255 {
public:
    // The machine's side: time and a timer, and the timer's interrupt line
    void bind(ChipHost host);
    // Ports: the 8255's port A, port C and control word, and the rate.
    enum Reg : unsigned { kPortA = 0, kPortC = 2, kControl = 3, kRate = 4 };
    uint8_t port_read(unsigned reg) { return reg == kPortA ? read_port_a() : port_c(); }
    void port_write(unsigned reg, uint8_t value);

    void write_control(uint8_t value);
    void write_port_c(uint8_t value);
    uint8_t port_c() const { return port_c_; }
    uint8_t read_port_a() const;
    void write_rate(uint8_t code) { rate_ = static_cast<uint8_t>(code & PC98_MOUSE_RATE_BITS); }
    uint8_t rate() const { return rate_; }
    uint8_t mode() const { return mode_; }
    bool interrupt_on() const { return (port_c_ & PC98_MOUSE_C_INT_OFF) == 0; }
    // Interrupts per second at the rate code.
    unsigned interrupts_per_second() const { return kFastestRate >> rate_; }

    // The mouse itself
    // Motion in counts (right and down positive), kept within the counters'
    // 8-bit range until the next latch.
    void move(int dx, int dy);
    void set_buttons(bool left, bool right) {
        left_ = left;
        right_ = right;
    }
    int pending_x() const { return count_x_; }
    int pending_y() const { return count_y_; }

private:
    static constexpr unsigned kFastestRate = 120;  // interrupts a second at rate code 0

    void set_port_c(uint8_t value);
    void schedule();
    static void timer_due(void* mouse);

    ChipHost host_;
    ChipTimer timer_;
    uint64_t rate_origin_ = 0;  // tick the rate was written at
    uint64_t interrupts_ = 0;   // timer interrupts since then

    uint8_t port_c_ = 0;  // as the BIOS's mode word leaves it
    uint8_t mode_ = PC98_MOUSE_MODE;
    uint8_t rate_ = 0;
    int count_x_ = 0, count_y_ = 0;         // counting since the last latch
    int8_t latched_x_ = 0, latched_y_ = 0;  // taken at the last latch
    bool left_ = false, right_ = false;
};

}  // namespace host
