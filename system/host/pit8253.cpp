// The 8253's control word and count loading.
#include "system/host/pit8253.h"

namespace host {

void Pit8253::write_control(uint8_t value) {
    int sc = value >> 6;  // "SC": the counter selected
    if (sc == 3) {
        return;  // read-back exists on the 8254 only
    }
    int rw = (value >> 4) & 3;
    if (rw == 0) {
        return;  // counter latch: the count read next is the one now
    }
    Counter& c = counters_[static_cast<size_t>(sc)];
    c.access = static_cast<uint8_t>(rw);
    c.mode = static_cast<uint8_t>((value >> 1) & 7);
    if (c.mode > 5) {
        c.mode = static_cast<uint8_t>(c.mode - 4);
    }
    c.bcd = (value & 1) != 0;
    c.expect_high = false;
    c.loaded = false;
    read_high_[static_cast<size_t>(sc)] = false;
}

void Pit8253::write_counter(int counter, uint8_t value) {
    Counter& c = counters_[static_cast<size_t>(counter)];
    switch (c.access) {
        case 1:
            c.count = value;
            break;
        case 2:
            c.count = static_cast<uint16_t>(value << 8);
            break;
        default:
            if (!c.expect_high) {
                c.low_byte = value;
                c.expect_high = true;
                return;  // a count takes effect once both bytes are in
            }
            c.expect_high = false;
            c.count = static_cast<uint16_t>(c.low_byte | (value << 8));
            break;
    }
    c.loaded = true;
    if (on_load) {
        on_load(counter);
    }
}

uint8_t Pit8253::read_counter(int counter) {
    const Counter& c = counters_[static_cast<size_t>(counter)];
    bool& high = read_high_[static_cast<size_t>(counter)];
    uint8_t v = high ? static_cast<uint8_t>(c.count >> 8) : static_cast<uint8_t>(c.count);
    if (c.access == 3) {
        high = !high;
    }
    return v;
}

}  // namespace host
