// The effect player and the effect file loader. An effect is a list of
// frequencies in hertz, sounded one after another on the playback timer's
// effect ticks; an EFS file holds up to 16 of them as decimal numbers.
#pragma once

#include <stdint.h>

#include "music/engine.h"

enum {
    EFFECT_MAX_VALUES = 256  // non-zero values of one effect; the next one begins after them
};

// Loads the effects of an EFS file after those already loaded: 0, ERR_OPEN,
// ERR_OVERFLOW (no read buffer) or ERR_FORMAT (the file completes no effect).
int16_t music_load_effects(const char* file_name);
// Starts effect n (1..effect_count) from its first value, replacing one that
// plays: 0 (also when effects are disabled and nothing starts) or ERR_RANGE.
int16_t music_start_effect(int16_t n);
// Stops the effect: 0, or ERR_NOT_PLAYING when none plays.
int16_t music_stop_effect(void);
// One value of the playing effect: 0 when a value was sounded, 1 when the
// effect has ended (its read position back at the start). Run by the
// playback timer on ticks 4, 8, 12 and 16 of every 20.
int16_t music_effect_step(void);
