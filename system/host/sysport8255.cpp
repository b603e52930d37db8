// The system port: bit set/reset of port C.
#include "system/host/sysport8255.h"

namespace host {

void SystemPort8255::write_control(uint8_t value) {
    if ((value & PPI_MODE_WORD) != 0) {
        return;  // a mode word: the system port's modes are fixed by the BIOS
    }
    auto bit = static_cast<uint8_t>(1u << ((value >> PPI_BSR_BIT_SHIFT) & PPI_BSR_BIT_BITS));
    if ((value & PPI_BSR_SET) != 0) {
        port_c_ = static_cast<uint8_t>(port_c_ | bit);
    } else {
        port_c_ = static_cast<uint8_t>(port_c_ & ~bit);
    }
}

}  // namespace host
