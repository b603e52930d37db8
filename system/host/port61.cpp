// Port 61h: the program's bits, counter 2's gate, and the bits that follow
// counters 1 and 2.
#include "system/host/port61.h"

namespace host {

void SystemControlPortB::bind(ChipHost host, Pit8253& pit, Hook speaker) {
    host_ = host;
    pit_ = &pit;
    speaker_ = speaker;
    pit.set_gate(kGateCounter, (value_ & AT_SPEAKER_GATE) != 0, host.now());
}

// The refresh bit starts high and flips at each of counter 1's periods.
uint8_t SystemControlPortB::port_read(unsigned) {
    uint64_t now = host_.now();
    uint8_t v = static_cast<uint8_t>(value_ & ~(AT_PORT61_REFRESH | AT_PORT61_OUT2));
    if ((pit_->periods(kRefreshCounter, now) & 1) == 0) {
        v |= AT_PORT61_REFRESH;
    }
    if (pit_->output(kGateCounter, now)) {
        v |= AT_PORT61_OUT2;
    }
    return v;
}

void SystemControlPortB::port_write(unsigned, uint8_t value) {
    value_ = static_cast<uint8_t>((value_ & ~AT_PORT61_WRITTEN) | (value & AT_PORT61_WRITTEN));
    pit_->set_gate(kGateCounter, (value & AT_SPEAKER_GATE) != 0, host_.now());
    speaker_();
}

}  // namespace host
