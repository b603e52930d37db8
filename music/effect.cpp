// The effect player and the effect file loader. The whole file is read into
// a buffer at the arena's low end and scanned once: every run of decimal
// digits is a value, kept to 16 bits, and the byte after the last digit is
// used up with it; ";" between values starts a comment up to its line feed;
// 0xFF or the file's end ends the reading; every other byte is skipped. A
// value 0 ends an effect, and so does its 256th non-zero value.
#include "music/effect.h"

#include "music/arena.h"
#include "music/loader.h"
#include "music/tone.h"

// Where the scan is: the read buffer, the slot being filled and its values.
struct EffectReader {
    uint16_t seg;     // the read buffer
    uint16_t pos;     // next byte
    uint16_t values;  // non-zero values of the effect being filled
    uint16_t first;   // effect_count before the load
};

static uint8_t next_byte(EffectReader* r) {
    uint8_t b = sys_peekb(r->seg, r->pos);
    r->pos = (uint16_t)(r->pos + 1);
    return b;
}

static bool is_digit(uint8_t b) {
    return b >= '0' && b <= '9';
}

// Writes one word at the filling slot's position and moves it on.
static void put_value(uint16_t value) {
    Effect* fx = &music_engine.effects[music_engine.effect_count];
    sys_pokew(fx->read_pos.seg, fx->read_pos.off, value);
    fx->read_pos.off = (uint16_t)(fx->read_pos.off + 2);
}

// The effect being filled is complete: true when no slot is left.
static bool end_effect(EffectReader* r) {
    MusicEngine* e = &music_engine;
    e->effect_count = (int16_t)(e->effect_count + 1);
    r->values = 0;
    if (e->effect_count == EFFECT_MAX) {
        return true;
    }
    e->effects[e->effect_count].read_pos = e->effects[e->effect_count].buffer;
    return false;
}

// Scans the read buffer up to its end mark, or until every slot is filled.
static void scan(EffectReader* r) {
    for (;;) {
        uint8_t b = next_byte(r);
        if (b == END_MARK) {
            return;
        }
        if (b == ';') {  // a comment takes its line feed with it
            do {
                b = next_byte(r);
                if (b == END_MARK) {
                    return;
                }
            } while (b != '\n');
            continue;
        }
        if (!is_digit(b)) {
            continue;
        }
        uint16_t value = 0;
        while (is_digit(b)) {
            value = (uint16_t)(value * 10u + (uint16_t)(b - '0'));
            b = next_byte(r);
        }
        // b, the byte after the last digit, is used up: a ";" there is the
        // value's separator, not a comment.
        if (b == END_MARK) {
            return;  // a value the file's end cuts off is not taken
        }
        put_value(value);
        if (value != 0) {
            r->values = (uint16_t)(r->values + 1);
            if (r->values < EFFECT_MAX_VALUES) {
                continue;
            }
            // A full effect: its end word goes behind the 256 values, in
            // the buffer's extra word.
            Effect* fx = &music_engine.effects[music_engine.effect_count];
            sys_pokew(fx->read_pos.seg, fx->read_pos.off, 0);
        }
        if (end_effect(r)) {
            return;
        }
    }
}

int16_t music_load_effects(const char* file_name) {
    MusicEngine* e = &music_engine;
    int16_t handle = sys_file_open(file_name);
    if (handle < 0) {
        return ERR_OPEN;
    }
    // The size is the low 16 bits of the end's position: a longer file is
    // read only that far.
    int32_t end = sys_file_seek(handle, 0, 2);
    uint16_t size = end < 0 ? (uint16_t)0 : (uint16_t)end;
    sys_file_seek(handle, 0, 0);

    EffectReader r;
    if (music_read_whole(handle, size, &r.seg) != RESULT_OK) {
        return ERR_OVERFLOW;
    }

    r.pos = 0;
    r.values = 0;
    r.first = (uint16_t)e->effect_count;
    if (e->effect_count < EFFECT_MAX) {  // with every slot filled there is nothing to fill
        e->effects[e->effect_count].read_pos = e->effects[e->effect_count].buffer;
        scan(&r);
    }
    int16_t result =
        (uint16_t)e->effect_count == r.first ? (int16_t)ERR_FORMAT : (int16_t)RESULT_OK;
    music_arena_release_low(r.seg);
    return result;
}

int16_t music_start_effect(int16_t n) {
    MusicEngine* e = &music_engine;
    if (n < 1 || n > e->effect_count) {
        return ERR_RANGE;
    }
    if (e->effects_enabled != 1) {
        return RESULT_OK;
    }
    // The timer leaves a replaced effect alone while the new one is set up.
    e->effect_playing = 0;
    music_tone_off();
    e->current_effect = n;
    e->effects[n - 1].read_pos = e->effects[n - 1].buffer;
    e->effect_playing = 1;  // last: from here on the timer plays it
    return RESULT_OK;
}

int16_t music_stop_effect(void) {
    if (music_engine.effect_playing != 1) {
        return ERR_NOT_PLAYING;
    }
    music_engine.effect_playing = 0;  // before the speaker goes off
    music_tone_off();
    return RESULT_OK;
}

int16_t music_effect_step(void) {
    Effect* fx = &music_engine.effects[music_engine.current_effect - 1];
    uint16_t value = sys_peekw(fx->read_pos.seg, fx->read_pos.off);
    if (value == 0) {
        fx->read_pos = fx->buffer;
        return 1;
    }
    fx->read_pos.off = (uint16_t)(fx->read_pos.off + 2);
    music_tone_hz(value);
    return 0;
}
