// The part interpreter over the part buffers.
#include "music/interp.h"

#include "music/tone.h"

enum { OCTAVE_MIN = 1, OCTAVE_MAX = 8, LENGTH_MIN = 1, LENGTH_MAX = 32 };

static uint8_t peek(const Part* part) {
    return sys_peekb(part->read_pos.seg, part->read_pos.off);
}

static void advance(Part* part) {
    part->read_pos.off = (uint16_t)(part->read_pos.off + 1);
}

uint16_t music_read_number(Part* part) {
    uint16_t value = 0;
    for (;;) {
        uint8_t b = peek(part);
        if (b < '0' || b > '9') {
            return value;
        }
        value = (uint16_t)(value * 10u + (uint16_t)(b - '0'));
        advance(part);
    }
}

void music_reset_part(Part* part) {
    int16_t song = music_engine.selected_song;
    part->read_pos = part->buffer;
    if (song != 0) {
        part->read_pos.off = (uint16_t)(part->buffer.off + music_engine.song_start[song - 1]);
    }
    part->octave = 4;
    part->note = NOTE_REST;
    part->length = 4;
    part->default_length = 4;
    part->remaining = 8;
    part->legato = 0;
}

// The length number, its duration and an optional dot after a note or rest.
static void take_event(Part* part, uint16_t note) {
    int16_t n = (int16_t)music_read_number(part);
    int16_t length = (n >= LENGTH_MIN && n <= LENGTH_MAX) ? n : part->default_length;
    uint16_t ticks = music_duration(length);
    if (peek(part) == '.') {
        ticks = (uint16_t)(ticks * 3u / 2u);
        advance(part);
    }
    part->note = note;
    part->length = length;
    part->remaining = ticks;
}

int16_t music_next_event(Part* part) {
    for (;;) {
        uint8_t b = peek(part);
        if (b == 0) {
            return 0;
        }
        advance(part);
        switch (b) {
            case 'O': {
                uint8_t digit = peek(part);
                if (digit >= '0' + OCTAVE_MIN && digit <= '0' + OCTAVE_MAX) {
                    part->octave = (int16_t)(digit - '0');
                    advance(part);
                }
                break;
            }
            case '<':
                if (part->octave > OCTAVE_MIN) {
                    part->octave = (int16_t)(part->octave - 1);
                }
                break;
            case '>':
                if (part->octave < OCTAVE_MAX) {
                    part->octave = (int16_t)(part->octave + 1);
                }
                break;
            case 'L': {
                int16_t n = (int16_t)music_read_number(part);
                if (n >= LENGTH_MIN && n <= LENGTH_MAX) {
                    part->default_length = n;
                }
                break;
            }
            case 'T':
                music_set_tempo((int16_t)music_read_number(part));
                break;
            case 'N':
                part->legato = peek(part) == '1' ? 1 : 0;  // the byte stays
                break;
            case 'A':
            case 'B':
            case 'C':
            case 'D':
            case 'E':
            case 'F':
            case 'G': {
                uint16_t note = b;
                if (peek(part) == '+' || peek(part) == '#') {
                    note = (uint16_t)(note + 8);
                    advance(part);
                }
                if (peek(part) == '-') {
                    note = (uint16_t)(note + 16);
                    advance(part);
                }
                take_event(part, note);
                return 1;
            }
            case 'R':
                take_event(part, NOTE_REST);
                return 1;
            default:
                break;  // no meaning: skipped
        }
    }
}

// Holds a note and is not near its end: may take another part's turn.
static bool busy(const Part* part) {
    return part->note != NOTE_REST && (int16_t)part->remaining > 1;
}

static bool sounding(const Part* part) {
    bool in_gap = part->remaining == 1 && part->legato != 1 && part->length != LENGTH_MAX;
    return part->note != NOTE_REST && !in_gap;
}

int16_t music_part_step(void) {
    MusicEngine* e = &music_engine;
    uint16_t i = e->current_part;
    Part* parts = e->parts;

    // Who gets the beeper on this call.
    if (i == 0) {
        if (sounding(&parts[0])) {
            music_note_on(&parts[0]);
        } else if (busy(&parts[1])) {
            music_note_on(&parts[1]);
        } else if (busy(&parts[2])) {
            music_note_on(&parts[2]);
        } else {
            music_note_on(&parts[0]);  // its rest tone, or its note through the gap
        }
    } else if (i == 1) {
        if (sounding(&parts[1])) {
            music_note_on(&parts[1]);
        } else if (parts[0].note != NOTE_REST) {
            // part 0's note goes on as it was
        } else if (busy(&parts[2])) {
            music_note_on(&parts[2]);
        }
    } else if (sounding(&parts[2])) {
        music_note_on(&parts[2]);
    }

    Part* p = &parts[i];
    p->remaining = (uint16_t)(p->remaining - 1);
    if (p->remaining == 0 && music_next_event(p) == 0) {
        e->ended_parts = (uint16_t)(e->ended_parts | (1u << i));
    }

    i = (uint16_t)(i + 1);
    if (i < PART_COUNT) {
        e->current_part = i;
        return 0;
    }
    e->current_part = 0;
    if (e->ended_parts != 7) {
        return 0;
    }
    e->ended_parts = 0;
    for (int k = 0; k < PART_COUNT; ++k) {
        music_reset_part(&parts[k]);
        music_next_event(&parts[k]);
    }
    return 1;
}
