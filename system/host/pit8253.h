// The 8253 programmable interval timer: three 16-bit down counters, each
// programmed by a control word (counter, read/load order, mode, BCD) and a
// count written low byte, high byte or both. The machine wires its ports
// and clock; this file knows only the chip.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace host {

class Pit8253 {
public:
    struct Counter {
        uint8_t mode = 0;    // 0..5 (6, 7 read as 2, 3)
        uint8_t access = 3;  // "RW": 1 low byte, 2 high byte, 3 low then high
        bool bcd = false;
        bool expect_high = false;  // the next byte of a two-byte count is the high one
        uint8_t low_byte = 0;      // first half of a count being written
        uint16_t count = 0;        // "CR": the count last loaded; 0 counts as 65,536
        bool loaded = false;       // a count has been written since the control word
    };

    // Called with the counter number after each complete count is loaded.
    std::function<void(int)> on_load;

    void write_control(uint8_t value);
    void write_counter(int counter, uint8_t value);
    uint8_t read_counter(int counter);
    const Counter& counter(int i) const { return counters_[static_cast<size_t>(i)]; }

private:
    std::array<Counter, 3> counters_{};
    std::array<bool, 3> read_high_{};
};

}  // namespace host
