// The driver's platform operations over the primitives.
#include "app/console.h"

#include "system/platform.h"

void app_console_write(const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        SysRegs r;
        sys_regs_clear(&r);
        r.ax = (uint8_t)*p;  // AL = the byte
        sys_int(VEC_FAST_CONSOLE, &r);
    }
}

void app_stdout_line(const char* text) {
    sys_stdout_write(text);
    sys_stdout_write("\n");
}

bool app_key_pressed(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0B00;  // standard-input status: AL = FFh when a key waits
    sys_int(VEC_DOS, &r);
    return (r.ax & 0xFF) != 0;
}

void app_flush_keyboard(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0C00;  // flush the buffer, then no input function
    sys_int(VEC_DOS, &r);
}

void app_interrupts_off(void) {
    sys_cli();
}

void app_interrupts_on(void) {
    sys_sti();
}
