#include "system/host/rtc146818.h"

namespace host {

void Rtc146818::write_data(uint8_t value) {
    switch (index_) {
        case 0x0C:
        case 0x0D:
            return;  // read-only
        case 0x0A:
            regs_[0x0A] = static_cast<uint8_t>(value & 0x7F);  // UIP is read-only
            return;
        default:
            regs_[index_] = value;
    }
}

uint8_t Rtc146818::read_data() {
    uint8_t v = regs_[index_];
    if (index_ == 0x0C) {
        regs_[0x0C] = 0;  // reading C clears every flag
    }
    return v;
}

uint32_t Rtc146818::periodic_ticks() const {
    unsigned rate = regs_[0x0A] & 0x0F;
    if (rate == 0) {
        return 0;
    }
    if (rate <= 2) {
        rate += 7;  // rates 1 and 2 run as 8 and 9 with a 32,768 Hz base
    }
    return 1u << (rate - 1);
}

void Rtc146818::periodic(uint64_t) {
    regs_[0x0C] = static_cast<uint8_t>(regs_[0x0C] | kPf);
    if ((regs_[0x0B] & kPie) != 0 && (regs_[0x0C] & kIrqf) == 0) {
        regs_[0x0C] = static_cast<uint8_t>(regs_[0x0C] | kIrqf);
        if (on_interrupt) {
            on_interrupt();
        }
    }
}

}  // namespace host
