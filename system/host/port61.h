// The PC/AT's port 61h (system control port B): bit 0 counter 2's gate and
// bit 1 the speaker data, written by the program; bits 2, 3, 6 and 7 read
// back as they are. Bit 4 toggles with every memory refresh (counter 1's
// OUT, 15.085 us on the BIOS's setting) and bit 5 is counter 2's OUT: both
// are worked out from the time when the port is read, so the refresh costs
// no event.
#pragma once

#include <cstdint>

#include "system/host/chip_host.h"
#include "system/host/pit8253.h"
#include "system/ports.h"

namespace host {

class SystemControlPortB {
public:
    // The machine's side: time, the 8253 whose gate bit 0 drives and
    // whose counters 1 and 2 bits 4 and 5 follow, and the speaker's wiring,
    // told of every write
    void bind(ChipHost host, Pit8253& pit, Hook speaker);
    uint8_t port_read(unsigned);
    void port_write(unsigned, uint8_t value);

    // The bits as written (bits 4 and 5 as last set here, not as read).
    uint8_t& value() { return value_; }
    uint8_t value() const { return value_; }
    // The speaker hears counter 2 (data bit set).
    bool speaker_open() const { return (value_ & AT_SPEAKER_DATA) != 0; }

private:
    static constexpr int kRefreshCounter = 1;  // the 8253's counter of the memory refresh
    static constexpr int kGateCounter = 2;     // and the one the speaker hears

    ChipHost host_;
    Pit8253* pit_ = nullptr;
    Hook speaker_;
    uint8_t value_ = AT_PORT61_POWER_ON;
};

}  // namespace host
