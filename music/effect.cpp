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
