// The improvisation loop: every step the mouse's travel picks a piece, the
// piece starts, and a line of faces shows the intensity.
#pragma once

#include <stdint.h>

// The mouse as one step sees it, copied with interrupts disabled.
struct MouseSnapshot {
    uint16_t buttons;  // bit 0 left, bit 1 right
    int16_t x;
    int16_t y;
};

extern MouseSnapshot app_snapshot;

// Runs the loop until a key is waiting or both buttons are held.
void app_improvise(void);
// The intensity, 1 to the piece count, from the travel since the previous
// position (or, in automatic play, from tick counter B).
int16_t app_compute_intensity(int16_t prev_x, int16_t prev_y, const MouseSnapshot* snap,
                              int16_t speed_factor, int16_t pieces, uint16_t tick_b);
// Starts piece v by the file's kind.
void app_trigger_piece(int16_t v);
// Writes the face line of intensity v.
void app_print_face_line(int16_t v);
