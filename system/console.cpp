// The console and the keyboard through DOS.
#include "system/sysops.h"

void sys_console_write(const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        SysRegs r;
        sys_regs_clear(&r);
        r.ax = (uint8_t)*p;  // AL = the byte
        plat_int(VEC_FAST_CONSOLE, &r);
    }
}

void sys_console_direct(uint8_t byte) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0600;  // direct console output: DL = the byte
    r.dx = byte;
    plat_int(VEC_DOS, &r);
}

bool sys_key_waiting(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0B00;  // standard-input status: AL = FFh when a key waits
    plat_int(VEC_DOS, &r);
    return (r.ax & 0xFF) != 0;
}

void sys_keyboard_flush(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0C00;  // flush the buffer, then no input function
    plat_int(VEC_DOS, &r);
}
