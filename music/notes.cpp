// Tone values and durations of the music macro language.
#include "music/interp.h"

// Tone values at octave 2 by note code - 'A': the letters, then the rest
// (H); their sharps (+8); their flats (+16); both marks (+24). The two slots
// that no note code reaches hold the rest's value.
static const uint16_t NOTE_TABLE[31] = {
    // A      B      C      D      E      F      G      rest
    22344, 19904, 37592, 33496, 29832, 28168, 25080, 100,
    // sharp
    21096, 100, 35488, 31608, 100, 26568, 23656, 100,
    // flat
    23656, 21096, 100, 35488, 31608, 100, 26568, 100,
    // sharp and flat
    64, 32, 32, 16, 16, 16, 16};

uint16_t music_tone_value(const Part* part) {
    uint16_t index = (uint16_t)(part->note - 'A');
    uint16_t t = index < 31 ? NOTE_TABLE[index] : NOTE_TABLE[NOTE_REST - 'A'];
    if (part->octave <= 1) {
        return (uint16_t)(t << 1);  // kept to 16 bits
    }
    return (uint16_t)(t >> (part->octave - 2));
}

uint16_t music_duration(int16_t length) {
    uint16_t ticks = 32;
    for (int16_t l = length; l > 1; l = (int16_t)(l >> 1)) {
        ticks = (uint16_t)(ticks >> 1);
    }
    return ticks;
}
