// The PC-9801 bus-mouse interface: an 8255 (ports A, B, C and control) and
// the interrupt-rate port. As far as the interrupt goes: port C bit 4 turns
// the interface's timer interrupt off; a mode word clears port C's outputs,
// that bit included; the rate code picks 120, 60, 30 or 15 interrupts per
// second on slave line 5 (interrupt request 13).
#pragma once

#include <cstdint>

namespace host {

class MouseInterface8255 {
public:
    void write_control(uint8_t value);
    void write_port_c(uint8_t value) { port_c_ = value; }
    uint8_t port_c() const { return port_c_; }
    void write_rate(uint8_t code) { rate_ = static_cast<uint8_t>(code & 3); }
    uint8_t rate() const { return rate_; }
    uint8_t mode() const { return mode_; }
    bool interrupt_on() const { return (port_c_ & kIntOff) == 0; }
    // Interrupts per second at the rate code.
    unsigned interrupts_per_second() const { return 120u >> rate_; }

    static constexpr uint8_t kIntOff = 0x10;

private:
    uint8_t port_c_ = kIntOff;  // the interface is quiet until a driver opens it
    uint8_t mode_ = 0x93;
    uint8_t rate_ = 0;
};

}  // namespace host
