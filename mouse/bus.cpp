// The bus-mouse back end: the PC-9801 bus mouse's 8255, read once per frame.
#include "mouse/mouse.h"
#include "system/sysops.h"

void mousein_bus_reset(void) {
    mousein_reset();
    if (sys_is_dosv()) {
        return;  // no bus mouse there
    }
    sys_bus_mouse_clear();
}

void mousein_bus_read(void) {
    uint16_t saved = sys_irq_save();
    BusMouseReading r;
    sys_bus_mouse_read(&r);
    mousein_move(r.h, r.v, r.buttons);
    sys_irq_restore(saved);
}
