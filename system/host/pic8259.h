// The 8259A programmable interrupt controller, as the program uses it:
// eight request lines, the interrupt request register ("IRR"), the
// in-service register ("ISR") and the interrupt mask register ("IMR");
// edge-triggered requests, fixed priority (line 0 highest), non-specific and
// specific end of interrupt, and OCW3's choice of which register a
// command-port read returns. An initialisation (ICW1, then ICW2 and, as ICW1
// announces them, ICW3 and ICW4 on the data port) starts the registers
// afresh; the vectors and the cascade stay as the machine wires them. The
// machine wires two of them in cascade.
#pragma once

#include <cstdint>

#include "system/ports.h"

namespace host {

class Pic8259 {
public:
    explicit Pic8259(uint8_t mask = 0xFF) : imr_(mask) {}

    // Ports: command (A0 = 0) and data (A0 = 1)
    void write_command(uint8_t value) {
        if (value == PIC_EOI) {  // OCW2, non-specific end of interrupt: the highest in service
            isr_ = static_cast<uint8_t>(isr_ & (isr_ - 1));
            return;
        }
        write_other_command(value);
    }
    uint8_t read_command() const { return read_isr_ ? isr_ : irr_; }
    // OCW1, the mask; or, after ICW1, the initialisation words it announced.
    void write_mask(uint8_t value) {
        if (init_words_ != 0) {
            init_word();
            return;
        }
        imr_ = value;
    }
    uint8_t read_mask() const { return imr_; }

    // The request lines
    // A pulse on line n (a rising edge and back): the request is held in
    // IRR until served.
    void raise(int line) { irr_ = static_cast<uint8_t>(irr_ | (1u << line)); }
    // Line n held high or low: a rising edge requests, as raise does; low
    // withdraws a request not yet taken.
    void set_line(int line, bool high) {
        const auto bit = static_cast<uint8_t>(1u << line);
        if (!high) {
            high_ = static_cast<uint8_t>(high_ & ~bit);
            irr_ = static_cast<uint8_t>(irr_ & ~bit);
            return;
        }
        if ((high_ & bit) == 0) {
            irr_ = static_cast<uint8_t>(irr_ | bit);
        }
        high_ = static_cast<uint8_t>(high_ | bit);
    }
    // The line to serve next: requested, not masked, and of higher priority
    // than every line in service; -1 when none. `extra` adds requests that a
    // cascaded slave holds as a level (its INT output).
    int next(uint8_t extra = 0) const {
        // The lowest requested line, unless a line of the same or higher
        // priority is in service: that and every lower one wait for its end.
        // Below the lowest bit in service (every line when none is), a
        // request may go on.
        unsigned served = isr_ & (0u - isr_);
        unsigned ready = (irr_ | extra) & ~unsigned{imr_} & (served - 1) & 0xFF;
        return ready == 0 ? -1 : __builtin_ctz(ready);
    }
    // The processor takes the interrupt of `line`: in service from now on.
    void acknowledge(int line) {
        irr_ = static_cast<uint8_t>(irr_ & ~(1u << line));
        isr_ = static_cast<uint8_t>(isr_ | (1u << line));
    }

    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }
    // A request that no mask holds back (it may still wait for a line in
    // service): the cheap test before working out priorities.
    bool requesting() const { return (irr_ & ~imr_) != 0; }
    bool in_service(int line) const { return (isr_ >> line) & 1; }

private:
    void write_other_command(uint8_t value);
    void init_word();

    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_;
    uint8_t high_ = 0;        // the lines held high (set_line)
    uint8_t init_words_ = 0;  // after ICW1: the data-port words still to come (ICW2-ICW4)
    bool read_isr_ = false;   // OCW3: the in-service register, else the requests
};

}  // namespace host
