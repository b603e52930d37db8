// The PC-9801 bus mouse's 8255: the motion counted so far dropped, and one
// frame's reading of both counters and the buttons.
#include "system/sysops.h"

// Port C while reading: the counts held, the interrupt off, one nibble chosen.
enum {
    SELECT_H_LOW = PC98_MOUSE_C_LATCH | PC98_MOUSE_C_INT_OFF,
    SELECT_H_HIGH = SELECT_H_LOW | PC98_MOUSE_C_HIGH,
    SELECT_V_LOW = SELECT_H_LOW | PC98_MOUSE_C_VERTICAL,
    SELECT_V_HIGH = SELECT_H_HIGH | PC98_MOUSE_C_VERTICAL,
    NIBBLE = PC98_MOUSE_A_NIBBLE
};

void sys_bus_mouse_clear(void) {
    plat_outb(PC98_VSYNC_REARM, 0);  // the next vertical sync armed
    // Low, high, low: the motion counted so far is latched and never read.
    plat_outb(PC98_MOUSE_CONTROL, PC98_MOUSE_LATCH_LOW);   // latch bit low
    plat_outb(PC98_MOUSE_CONTROL, PC98_MOUSE_LATCH_HIGH);  // high: the counts are held
    plat_outb(PC98_MOUSE_CONTROL, PC98_MOUSE_LATCH_LOW);   // low again
}

void sys_bus_mouse_read(BusMouseReading* out) {
    plat_outb(PC98_MOUSE_PORT_C, SELECT_H_LOW);                     // latch, horizontal, low half
    uint8_t low = (uint8_t)(plat_inb(PC98_MOUSE_PORT_A) & NIBBLE);  // that nibble
    plat_outb(PC98_MOUSE_PORT_C, SELECT_H_HIGH);                    // horizontal, high half
    uint8_t high = plat_inb(PC98_MOUSE_PORT_A);                     // that nibble
    out->h = (int8_t)(uint8_t)(((high & NIBBLE) << 4) | low);
    plat_outb(PC98_MOUSE_PORT_C, SELECT_V_LOW);             // vertical, low half
    low = (uint8_t)(plat_inb(PC98_MOUSE_PORT_A) & NIBBLE);  // that nibble
    plat_outb(PC98_MOUSE_PORT_C, SELECT_V_HIGH);            // vertical, high half
    uint8_t button_byte = plat_inb(PC98_MOUSE_PORT_A);      // that nibble and the buttons
    out->v = (int8_t)(uint8_t)(((button_byte & NIBBLE) << 4) | low);
    plat_outb(PC98_MOUSE_PORT_C, PC98_MOUSE_C_INT_OFF);  // latch released, interrupt still off

    out->buttons = 0;
    if ((button_byte & PC98_MOUSE_A_LEFT_UP) == 0) {
        out->buttons |= 1;  // left held
    }
    if ((button_byte & PC98_MOUSE_A_RIGHT_UP) == 0) {
        out->buttons |= 2;  // right held
    }
}
