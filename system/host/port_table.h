// The model's I/O space: a flat table from port number to the chip that
// answers there. Each port holds a chip, its register number at that port,
// and a plain read and write function (either may be missing: an access the
// machine does not have, which the machine reports as an error).
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace host {

struct PortHandler {
    using In = uint8_t (*)(void* chip, unsigned reg);
    using Out = void (*)(void* chip, unsigned reg, uint8_t value);
    void* chip = nullptr;
    unsigned reg = 0;
    In in = nullptr;
    Out out = nullptr;
};

class PortTable {
public:
    static constexpr size_t kMaxPorts = 63;

    // `chip` answers at `port` as its register `reg`.
    void map(uint16_t port, void* chip, unsigned reg, PortHandler::In in, PortHandler::Out out) {
        uint8_t& index = index_[port];
        if (index == 0) {
            assert(used_ < kMaxPorts);
            index = static_cast<uint8_t>(++used_);
        }
        handlers_[index] = PortHandler{chip, reg, in, out};
    }
    // `chip`'s registers 0, 1, ... at `count` ports from `first`, `step` apart.
    void map_range(uint16_t first, unsigned count, unsigned step, void* chip, PortHandler::In in,
                   PortHandler::Out out) {
        for (unsigned r = 0; r < count; ++r) {
            map(static_cast<uint16_t>(first + r * step), chip, r, in, out);
        }
    }

    const PortHandler& at(uint16_t port) const { return handlers_[index_[port]]; }

private:
    std::array<uint8_t, 0x10000> index_{};  // by port: entry in handlers_, 0 for none
    std::array<PortHandler, kMaxPorts + 1> handlers_{};
    size_t used_ = 0;
};

// Adapters from a chip's member functions to the table's plain functions.
template <class Chip, uint8_t (Chip::*Read)(unsigned)>
uint8_t port_in(void* chip, unsigned reg) {
    return (static_cast<Chip*>(chip)->*Read)(reg);
}
template <class Chip, void (Chip::*Write)(unsigned, uint8_t)>
void port_out(void* chip, unsigned reg, uint8_t value) {
    (static_cast<Chip*>(chip)->*Write)(reg, value);
}

// Adapters for a port that is one register of its chip (the hot ones: a
// controller's command port, the clock's index and data): straight to the
// register's own function, with no choice by register number.
template <class Chip, auto Read>
uint8_t port_in_reg(void* chip, unsigned) {
    return (static_cast<Chip*>(chip)->*Read)();
}
template <class Chip, auto Write>
void port_out_reg(void* chip, unsigned, uint8_t value) {
    (static_cast<Chip*>(chip)->*Write)(value);
}

}  // namespace host
