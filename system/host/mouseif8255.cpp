#include "system/host/mouseif8255.h"

namespace host {

void MouseInterface8255::write_control(uint8_t value) {
    if ((value & 0x80) != 0) {
        mode_ = value;
        port_c_ = 0;  // a mode word clears every output bit of port C
        return;
    }
    auto bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
    if ((value & 1) != 0) {
        port_c_ = static_cast<uint8_t>(port_c_ | bit);
    } else {
        port_c_ = static_cast<uint8_t>(port_c_ & ~bit);
    }
}

}  // namespace host
