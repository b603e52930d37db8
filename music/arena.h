// The engine's memory arena: one DOS memory block, the largest DOS gives,
// with two ends. The low end grows upward and holds a loader's read buffer
// for one call; the high end grows downward and holds the long-lived blocks
// (part and effect buffers), each behind a one-paragraph header. Sizes are
// paragraphs of 16 bytes; blocks are named by their segment.
#pragma once

#include <stdint.h>

struct Arena {
    uint16_t base;        // first paragraph of the DOS block; 0 = not created
    uint16_t end;         // first paragraph after the DOS block
    uint16_t low;         // first free paragraph of the low end
    uint16_t top;         // header of the lowest high-end block, or end
    uint16_t first_free;  // header of the lowest free high-end block, or 0
};

extern Arena music_arena;

// High-end block header, at the block's first paragraph.
enum {
    ARENA_HDR_IN_USE = 0,  // word: 1 allocated, 0 free
    ARENA_HDR_NEXT = 2     // word: next header above, or end
};

// Takes the largest DOS block as the arena: true on success.
bool music_arena_create(void);
// A block of `bytes` at the low end: 0 with its segment in *segment, or
// ERR_OVERFLOW with nothing changed.
int16_t music_arena_take_low(uint16_t bytes, uint16_t* segment);
// Gives back the low-end block that began at `mark` and all taken after it.
void music_arena_release_low(uint16_t mark);
// A block of `bytes` at the high end: the segment of the caller's memory,
// or 0 with nothing changed.
uint16_t music_arena_alloc(uint16_t bytes);
// Gives a high-end block back; a segment that names no block in use is
// ignored.
void music_arena_free(uint16_t segment);

// The loaders' read: up to `size` bytes of the open file into a buffer at
// the low end, END_MARK (0xFF) right after the bytes read (a failed read has
// read none), and the file closed. 0 with the buffer's segment in *segment
// (give it back with music_arena_release_low), or ERR_OVERFLOW with the
// file closed when the buffer cannot be had.
int16_t music_read_whole(int16_t handle, uint16_t size, uint16_t* segment);
