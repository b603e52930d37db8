// The part interpreter: the music macro language of a song's three voices,
// read one event at a time, and the part step that shares the one beeper
// among the voices as a fast arpeggio.
#pragma once

#include <stdint.h>

#include "music/engine.h"

// Reads the part's text up to and including its next note or rest, carrying
// out the commands on the way: 1 when that note or rest is now the part's
// event, 0 when the text ended first (the event fields keep their values).
int16_t music_next_event(Part* part);
// Reads a run of decimal digits at the part's read position (0 when there is
// none), kept to 16 bits.
uint16_t music_read_number(Part* part);
// Rewinds the part to the selected song's start with the initial event state.
void music_reset_part(Part* part);
// One turn of the rotation: 1 when all three texts had ended and the song
// has been rewound, else 0. Run by the playback timer while playing is 1.
int16_t music_part_step(void);

// The tone value of the part's current event: cycles of a 2,457,600 Hz
// clock per cycle of the tone.
uint16_t music_tone_value(const Part* part);
// Part ticks of a length number from 1 to 32.
uint16_t music_duration(int16_t length);
