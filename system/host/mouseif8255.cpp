// The bus-mouse interface: port C, the latch, the counts and buttons on
// port A, and the interrupt timer.
#include "system/host/mouseif8255.h"

#include <algorithm>

namespace host {

void MouseInterface8255::bind(ChipHost host) {
    host_ = host;
    timer_ = host.add_timer(&MouseInterface8255::timer_due, this);
    schedule();
}

void MouseInterface8255::port_write(unsigned reg, uint8_t value) {
    switch (reg) {
        case kPortC:
            write_port_c(value);
            break;
        case kControl:
            write_control(value);
            break;
        default:  // kRate
            write_rate(value);
            rate_origin_ = host_.now();
            interrupts_ = 0;
            break;
    }
    schedule();
}

// The timer's next interrupt after now, on the grid of its rate; none while
// port C holds it off.
void MouseInterface8255::schedule() {
    if (!interrupt_on()) {
        timer_.cancel();
        return;
    }
    ChipClock rate{interrupts_per_second(), 1, rate_origin_};
    uint64_t now = host_.now();
    interrupts_ = std::max(interrupts_, host_.count_at(rate, now));
    while (host_.tick_of(rate, interrupts_ + 1) <= now) {
        ++interrupts_;
    }
    timer_.set(rate, interrupts_ + 1);
}

void MouseInterface8255::timer_due(void* mouse) {
    auto* m = static_cast<MouseInterface8255*>(mouse);
    ++m->interrupts_;
    m->host_.raise_irq();
    m->schedule();
}

void MouseInterface8255::set_port_c(uint8_t value) {
    bool rising = (value & PC98_MOUSE_C_LATCH) != 0 && (port_c_ & PC98_MOUSE_C_LATCH) == 0;
    port_c_ = value;
    if (rising) {
        latched_x_ = static_cast<int8_t>(count_x_);
        latched_y_ = static_cast<int8_t>(count_y_);
        count_x_ = count_y_ = 0;
    }
}

void MouseInterface8255::write_port_c(uint8_t value) {
    set_port_c(value);
}

void MouseInterface8255::write_control(uint8_t value) {
    if ((value & PPI_MODE_WORD) != 0) {
        mode_ = value;
        set_port_c(0);  // a mode word clears every output bit of port C
        return;
    }
    auto bit = static_cast<uint8_t>(1u << ((value >> PPI_BSR_BIT_SHIFT) & PPI_BSR_BIT_BITS));
    set_port_c((value & PPI_BSR_SET) != 0 ? static_cast<uint8_t>(port_c_ | bit)
                                          : static_cast<uint8_t>(port_c_ & ~bit));
}

uint8_t MouseInterface8255::read_port_a() const {
    int8_t count = (port_c_ & PC98_MOUSE_C_VERTICAL) != 0 ? latched_y_ : latched_x_;
    auto byte = static_cast<uint8_t>(count);
    uint8_t nibble = (port_c_ & PC98_MOUSE_C_HIGH) != 0
                         ? static_cast<uint8_t>(byte >> 4)
                         : static_cast<uint8_t>(byte & PC98_MOUSE_A_NIBBLE);
    uint8_t buttons = PC98_MOUSE_A_HIGH;
    if (!left_) {
        buttons |= PC98_MOUSE_A_LEFT_UP;
    }
    if (!right_) {
        buttons |= PC98_MOUSE_A_RIGHT_UP;
    }
    return static_cast<uint8_t>(buttons | nibble);
}

void MouseInterface8255::move(int dx, int dy) {
    count_x_ = std::clamp(count_x_ + dx, -128, 127);
    count_y_ = std::clamp(count_y_ + dy, -128, 127);
}

}  // namespace host
