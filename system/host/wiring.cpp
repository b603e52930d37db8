// The port map of each machine kind: which chip answers at which port.
#include "system/host/machine.h"

namespace host {

void Machine::wire_devices() {
    if (is_pc98(kind_)) {
        // 8253: counters 0-2 and the control word, at 71h-77h (odd ports)
        // and again at 3FD9h-3FDFh.
        for (uint16_t base : {uint16_t{0x71}, uint16_t{0x3FD9}}) {
            const uint16_t step = 2;
            for (int i = 0; i < 3; ++i) {
                bind_port(
                    static_cast<uint16_t>(base + i * step),
                    [this, i] { return pit_.read_counter(i); },
                    [this, i](uint8_t v) { pit_.write_counter(i, v); });
            }
            bind_port(static_cast<uint16_t>(base + 3 * step), nullptr,
                      [this](uint8_t v) { pit_.write_control(v); });
        }
        // System port 8255: port C read at 35h, bit set/reset at 37h.
        bind_port(
            0x35, [this] { return sysport_.port_c(); }, nullptr);
        bind_port(0x37, nullptr, [this](uint8_t v) { sysport_.write_control(v); });
    } else {
        for (int i = 0; i < 3; ++i) {
            bind_port(
                static_cast<uint16_t>(0x40 + i), [this, i] { return pit_.read_counter(i); },
                [this, i](uint8_t v) { pit_.write_counter(i, v); });
        }
        bind_port(0x43, nullptr, [this](uint8_t v) { pit_.write_control(v); });
        // Port 61h: bit 0 counter 2's gate, bit 1 speaker data; the other bits
        // belong to the keyboard controller and read back as they are.
        bind_port(
            0x61, [this] { return port61_; },
            [this](uint8_t v) { port61_ = static_cast<uint8_t>((port61_ & 0xF0) | (v & 0x0F)); });
    }
}

bool Machine::speaker_on() const {
    if (is_pc98(kind_)) {
        return sysport_.buzzer_on();
    }
    return (port61_ & 0x03) == 0x03;
}

uint16_t Machine::beeper_divisor() const {
    return pit_.counter(is_pc98(kind_) ? 1 : 2).count;
}

}  // namespace host
