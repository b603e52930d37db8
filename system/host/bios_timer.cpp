// The PC/AT BIOS's timer: its handler on vector 08h, run by 8253 counter 0
// (mode 3, count 65,536 from power-on: 1,193,180 / 65,536 = 18.2065 times a
// second), and the time of day it keeps in the BIOS data area: the tick
// count since midnight at 0040:006C (32 bits), wrapped to 0 at a day's
// 1800B0h ticks with the midnight flag at 0040:0070 set. Each tick it calls
// interrupt 1Ch (the user's tick hook, an IRET until a program takes it),
// then ends the interrupt at the master controller.
#include "system/host/bios.h"
#include "system/host/board.h"
#include "system/host/processor.h"

namespace host {

uint32_t Bios::bios_ticks() const {
    return mem_.peekw(BIOS_DATA_SEG, AT_BIOS_TICKS_OFF) |
           (uint32_t{mem_.peekw(BIOS_DATA_SEG, AT_BIOS_TICKS_OFF + 2)} << 16);
}

void Bios::set_bios_ticks(uint32_t ticks) {
    mem_.pokew(BIOS_DATA_SEG, AT_BIOS_TICKS_OFF, static_cast<uint16_t>(ticks));
    mem_.pokew(BIOS_DATA_SEG, AT_BIOS_TICKS_OFF + 2, static_cast<uint16_t>(ticks >> 16));
}

bool Bios::bios_midnight() const {
    return mem_.peekb(BIOS_DATA_SEG, AT_BIOS_MIDNIGHT_OFF) != 0;
}

void Bios::install_bios_timer() {
    cpu_.install(VEC_AT_TIMER, [this](SysRegs&) { bios_timer(); });
    cpu_.install(VEC_USER_TICK, [](SysRegs&) {});
}

void Bios::bios_timer() {
    uint32_t ticks = bios_ticks() + 1;
    if (ticks >= kBiosTicksPerDay) {
        ticks = 0;
        mem_.pokeb(BIOS_DATA_SEG, AT_BIOS_MIDNIGHT_OFF, 1);
    }
    set_bios_ticks(ticks);
    SysRegs r{};
    r.flags = 0x0002;
    cpu_.run_vector(VEC_USER_TICK, r);
    board_.master_pic().write_command(PIC_EOI);
}

}  // namespace host
