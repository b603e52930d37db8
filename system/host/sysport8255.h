// The PC-9801 system port: an 8255 whose port C carries, among others, the
// buzzer bit (bit 3: 1 silences the buzzer). Port C bits are changed one at
// a time by bit set/reset words written to the control port.
#pragma once

#include <cstdint>

#include "system/host/chip_host.h"
#include "system/ports.h"

namespace host {

class SystemPort8255 {
public:
    // The machine's side: the speaker's wiring, told of every control word
    void bind(Hook speaker) { speaker_ = speaker; }
    // Ports: register 0 port C (read), 1 the control port (write).
    uint8_t port_read(unsigned) { return port_c_; }
    void port_write(unsigned, uint8_t value) {
        write_control(value);
        speaker_();
    }

    // Control port: a word with bit 7 clear sets (bit 0 = 1) or resets bit
    // (bits 1-3) of port C. Mode words (bit 7 set) leave port C as it is.
    void write_control(uint8_t value);
    uint8_t port_c() const { return port_c_; }
    bool buzzer_on() const { return (port_c_ & PC98_SYSPORT_C_BUZZER_OFF) == 0; }

private:
    Hook speaker_;
    uint8_t port_c_ = PC98_SYSPORT_C_BUZZER_OFF;  // silent at power-on
};

}  // namespace host
