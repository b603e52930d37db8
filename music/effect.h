// The effect player.
#pragma once

#include <stdint.h>

#include "music/engine.h"

// Stops the effect: 0, or ERR_NOT_PLAYING when none plays.
int16_t music_stop_effect(void);
