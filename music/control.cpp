// Song control: tempo.
#include "music/engine.h"

int16_t music_set_tempo(int16_t bpm) {
    if (bpm < TEMPO_MIN || bpm > TEMPO_MAX) {
        return ERR_RANGE;
    }
    uint16_t period = (uint16_t)(music_engine.tempo_dividend / (uint32_t)bpm);
    sys_cli();
    music_engine.timer_period = period;
    sys_sti();
    return RESULT_OK;
}
