// The song file loader: a BGM file's songs into the part buffers.
#pragma once

#include <stdint.h>

enum {
    END_MARK = 0xFF  // placed after the bytes read; also ends the file within it
};

// Loads every song of the file: 0, ERR_OPEN, ERR_OVERFLOW (no read buffer,
// or a song that does not fit), ERR_FORMAT (the first song's part 0 holds
// no note or rest) or ERR_TOO_MANY (more than 16 songs). A tempo from 30 to
// 240 becomes every loaded song's tempo; print_titles 1 writes the titles to
// the console.
int16_t music_load_songs(const char* file_name, int16_t tempo, int16_t print_titles);
