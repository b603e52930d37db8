// Song control: how the program chooses, starts and stops songs.
#pragma once

#include <stdint.h>

#include "music/engine.h"

// Selects song n (1..song_count) and rewinds it, stopped: 0 or ERR_RANGE.
int16_t music_select_song(int16_t n);
// Starts the selected song from its beginning, repeating: 0 or ERR_RANGE.
int16_t music_play(void);
// Stops the song: 0, or ERR_NOT_PLAYING when none was playing.
int16_t music_stop(void);
// Switches the players: bit 0 songs, bit 1 effects.
void music_enable(uint16_t flags);
void music_repeat_on(void);
void music_repeat_off(void);
