// The mouse service: the mouse position in screen pixels and the two
// buttons, read from the PC-9801 bus mouse once per displayed frame.
#pragma once

#include <stdint.h>

struct MouseState {
    int16_t x;         // pixels, min_x..max_x
    int16_t y;         // pixels, min_y..max_y
    uint16_t buttons;  // bit 0 left held, bit 1 right held
    int16_t ratio_x;   // motion counts per 8 pixels
    int16_t ratio_y;
    int16_t rem_x;  // travel not yet turned into whole pixels
    int16_t rem_y;
    int16_t min_x, max_x;
    int16_t min_y, max_y;
};

extern MouseState mousein_state;

void mousein_start(void);
void mousein_end(void);
// Both with interrupts disabled, the previous state restored afterwards.
void mousein_set_position(int16_t x, int16_t y);
void mousein_set_ratio(int16_t ratio_x, int16_t ratio_y);
// The clipping rule: the value into range (clearing the remainder when it
// clips), stored as the position.
void mousein_clip_x(int16_t v);
void mousein_clip_y(int16_t v);

// The bus-mouse back end.
void mousein_bus_reset(void);
// Once per frame, as the vertical-sync tick hook.
void mousein_bus_read(void);
