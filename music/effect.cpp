// The effect player.
#include "music/effect.h"

#include "music/tone.h"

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
