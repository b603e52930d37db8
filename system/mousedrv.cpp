// The PC/AT mouse driver on interrupt 33h: found and reset, set to report
// the pointer's position in mickeys over a range wide enough that it never
// clips, to the program's event handler; given back as a fresh driver is.
//
// Drivers disagree on the motion counts they pass to an event handler
// (running totals or the last move only), so the handler works from the
// pointer's position, which every driver passes alike.
#include "system/sysops.h"

MouseDriverState sys_mouse_driver;

enum {
    DRIVER_RESET = 0x00,  // AX = DRIVER_PRESENT when a driver is there
    DRIVER_SET_POSITION = 0x04,
    DRIVER_RANGE_X = 0x07,
    DRIVER_RANGE_Y = 0x08,
    DRIVER_SET_HANDLER = 0x0C,
    DRIVER_SET_RATIO = 0x0F,
    DRIVER_PRESENT = 0xFFFF,
    MICKEYS_PER_8_PIXELS = 8,  // one pixel of the pointer is one mickey
    RANGE_TOP = 32767,
    MIDDLE = 16384,
    ALL_EVENTS = 0x1F  // motion, left and right press and release
};

// Interrupt 33h with AX = function, CX, and ES:DX: the driver's AX.
static uint16_t driver_call(uint16_t function, uint16_t cx, SysFar es_dx) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = function;
    r.cx = cx;
    r.es = es_dx.seg;
    r.dx = es_dx.off;
    plat_int(VEC_AT_MOUSE_DRIVER, &r);
    return r.ax;
}

// After the reset: functions with CX and DX, in order.
static const uint16_t SETUP[][3] = {{DRIVER_SET_RATIO, MICKEYS_PER_8_PIXELS, MICKEYS_PER_8_PIXELS},
                                    {DRIVER_RANGE_X, 0, RANGE_TOP},
                                    {DRIVER_RANGE_Y, 0, RANGE_TOP},
                                    {DRIVER_SET_POSITION, MIDDLE, MIDDLE}};

bool sys_mouse_driver_start(void) {
    MouseDriverState* d = &sys_mouse_driver;
    d->present = false;
    d->pending_x = 0;
    d->pending_y = 0;
    d->buttons = 0;
    SysFar none = {0, 0};
    SysFar vector = sys_vector_get(VEC_AT_MOUSE_DRIVER);
    if (vector.seg == 0 && vector.off == 0) {
        return false;  // nothing there to call
    }
    // A vector that leads to an IRET only leaves AX as it was: no driver.
    if (driver_call(DRIVER_RESET, 0, none) != DRIVER_PRESENT) {
        return false;
    }
    for (uint16_t i = 0; i < sizeof SETUP / sizeof SETUP[0]; ++i) {
        SysFar dx = {SETUP[i][2], 0};
        driver_call(SETUP[i][0], SETUP[i][1], dx);
    }
    d->last_x = MIDDLE;
    d->last_y = MIDDLE;
    driver_call(DRIVER_SET_HANDLER, ALL_EVENTS,
                sys_routine_of(SYS_ROUTINE_MOUSE_EVENT, sys_mouse_event_isr));
    d->present = true;
    return true;
}

void sys_mouse_driver_end(void) {
    if (!sys_mouse_driver.present) {
        return;
    }
    SysFar none = {0, 0};
    driver_call(DRIVER_SET_HANDLER, 0, none);  // no events, no handler
    driver_call(DRIVER_RESET, 0, none);  // range, ratio and position as a fresh driver has them
    sys_mouse_driver.present = false;
}

void sys_mouse_event_isr(void) {
    MouseDriverState* d = &sys_mouse_driver;
    uint16_t saved = plat_irq_save();
    int16_t x = (int16_t)plat_mouse_event_regs.cx;
    int16_t y = (int16_t)plat_mouse_event_regs.dx;
    d->pending_x = (int16_t)(d->pending_x + (x - d->last_x));
    d->pending_y = (int16_t)(d->pending_y + (y - d->last_y));
    d->last_x = x;
    d->last_y = y;
    d->buttons = (uint16_t)(plat_mouse_event_regs.bx & 3);
    plat_irq_restore(saved);
}
