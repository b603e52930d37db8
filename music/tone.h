// Tone output: every sound of the engine goes through these three, over the
// beeper operations of the platform.
#pragma once

#include <stdint.h>

#include "music/engine.h"

// BEEP_DIVISOR: the beeper's divisor for about 2 kHz, per machine.
enum { BEEP_DIVISOR_DOSV = 596, BEEP_DIVISOR_PC98_8MHZ = 998, BEEP_DIVISOR_PC98 = 1229 };

// Opens the speaker gate and sounds the part's note.
void music_note_on(const Part* part);
// Opens the gate and sounds `frequency` hertz (never 0).
void music_tone_hz(uint16_t frequency);
// Closes the speaker gate; on the PC-9801 the counter goes back to 2 kHz.
void music_tone_off(void);
// The machine's BEEP_DIVISOR.
uint16_t music_beep_divisor(void);
