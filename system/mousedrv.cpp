// The PC/AT mouse driver on interrupt 33h: the user's settings saved where
// the driver can save them, then reset, set to report the pointer's
// position in mickeys over a range wide enough that it never clips, with
// the doubling of fast motion off, to the program's event handler; given
// back with the user's settings, or reset as a fresh driver is.
//
// Drivers disagree on the motion counts they pass to an event handler
// (running totals or the last move only), so the handler works from the
// pointer's position, which every driver passes alike. Reading the mickeys
// with function 0Bh instead would mean calling the driver from the frame
// tick, an interrupt that may arrive while the driver itself runs. The
// pointer, though, moves twice as far as the mouse above the driver's
// double-speed threshold (64 mickeys a second after a reset, and every
// motion that changes the intensity is far above it), so the program sets
// that threshold (function 13h, in DX) higher than a hand moves: the
// documented way to switch the doubling off, taken by Microsoft's drivers
// from version 5 and by the Microsoft-compatible ones. Then one pixel of
// the pointer is one mickey of the mouse, as one count of the PC-9801's bus
// mouse is one pixel.
#include "system/sysops.h"

MouseDriverState sys_mouse_driver;

enum {
    DRIVER_RESET = 0x00,  // AX = DRIVER_PRESENT when a driver is there
    DRIVER_SET_POSITION = 0x04,
    DRIVER_RANGE_X = 0x07,
    DRIVER_RANGE_Y = 0x08,
    DRIVER_SET_HANDLER = 0x0C,
    DRIVER_SET_RATIO = 0x0F,
    DRIVER_SET_DOUBLING = 0x13,   // DX: mickeys a second above which the pointer doubles
    DRIVER_STATE_SIZE = 0x15,     // BX: bytes of the driver's state, 0 when not answered
    DRIVER_SAVE_STATE = 0x16,     // to ES:DX
    DRIVER_RESTORE_STATE = 0x17,  // from ES:DX
    DRIVER_PRESENT = 0xFFFF,
    MICKEYS_PER_8_PIXELS = 8,  // one pixel of the pointer is one mickey
    NO_DOUBLING = 32767,       // mickeys a second: some 4 metres a second
    RANGE_TOP = 32767,
    MIDDLE = 16384,
    ALL_EVENTS = 0x1F  // motion, left and right press and release
};

// Interrupt 33h with AX = function, BX, CX, and ES:DX: the driver's AX.
static uint16_t driver_call(uint16_t function, uint16_t bx, uint16_t cx, SysFar es_dx) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = function;
    r.bx = bx;
    r.cx = cx;
    r.es = es_dx.seg;
    r.dx = es_dx.off;
    plat_int(VEC_AT_MOUSE_DRIVER, &r);
    return r.ax;
}

// The size of the driver's state (BX of function 15h; a driver without the
// function, or a vector that leads to an IRET, leaves it 0).
static uint16_t state_size(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = DRIVER_STATE_SIZE;
    plat_int(VEC_AT_MOUSE_DRIVER, &r);
    return r.bx;
}

// After the reset: functions with BX, CX and DX, in order. The threshold
// goes in BX too, where some emulators' drivers read it.
static const uint16_t SETUP[][4] = {
    {DRIVER_SET_RATIO, 0, MICKEYS_PER_8_PIXELS, MICKEYS_PER_8_PIXELS},
    {DRIVER_SET_DOUBLING, NO_DOUBLING, 0, NO_DOUBLING},
    {DRIVER_RANGE_X, 0, 0, RANGE_TOP},
    {DRIVER_RANGE_Y, 0, 0, RANGE_TOP},
    {DRIVER_SET_POSITION, 0, MIDDLE, MIDDLE}};

bool sys_mouse_driver_start(void) {
    MouseDriverState* d = &sys_mouse_driver;
    d->present = false;
    d->saved_size = 0;
    d->pending_x = 0;
    d->pending_y = 0;
    d->buttons = 0;
    SysFar none = {0, 0};
    SysFar vector = sys_vector_get(VEC_AT_MOUSE_DRIVER);
    if (vector.seg == 0 && vector.off == 0) {
        return false;  // nothing there to call
    }
    // The user's sensitivity, threshold, range, handler and position, kept
    // for the end where the driver can save them and they fit.
    uint16_t size = state_size();
    if (size != 0 && size <= sizeof d->saved) {
        driver_call(DRIVER_SAVE_STATE, 0, 0, plat_near_out(d->saved, size));
        d->saved_size = size;
    }
    // A vector that leads to an IRET only leaves AX as it was: no driver.
    if (driver_call(DRIVER_RESET, 0, 0, none) != DRIVER_PRESENT) {
        return false;
    }
    for (uint16_t i = 0; i < sizeof SETUP / sizeof SETUP[0]; ++i) {
        SysFar dx = {SETUP[i][3], 0};
        driver_call(SETUP[i][0], SETUP[i][1], SETUP[i][2], dx);
    }
    d->last_x = MIDDLE;
    d->last_y = MIDDLE;
    driver_call(DRIVER_SET_HANDLER, 0, ALL_EVENTS,
                sys_routine_of(SYS_ROUTINE_MOUSE_EVENT, sys_mouse_event_isr));
    d->present = true;
    return true;
}

void sys_mouse_driver_end(void) {
    MouseDriverState* d = &sys_mouse_driver;
    if (!d->present) {
        return;
    }
    SysFar none = {0, 0};
    driver_call(DRIVER_SET_HANDLER, 0, 0, none);  // no events, no handler
    if (d->saved_size != 0) {
        // The user's settings and handler as they were at the start.
        driver_call(DRIVER_RESTORE_STATE, 0, 0, plat_near(d->saved, d->saved_size));
    } else {
        // Range, ratio, threshold and position as a fresh driver has them.
        driver_call(DRIVER_RESET, 0, 0, none);
    }
    d->present = false;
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
