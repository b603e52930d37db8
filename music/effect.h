// The effect player.
#pragma once

#include <stdint.h>

#include "music/engine.h"

// Stops the effect: 0, or ERR_NOT_PLAYING when none plays.
int16_t music_stop_effect(void);
// One value of the playing effect: 0 when a value was sounded, 1 when the
// effect has ended (its read position back at the start). Run by the
// playback timer on ticks 4, 8, 12 and 16 of every 20.
int16_t music_effect_step(void);
