// The playback timer.
#include "music/timer.h"

#include "music/effect.h"
#include "music/engine.h"
#include "music/interp.h"
#include "music/tone.h"

// The real-time clock's rate select as found, put back when the timer
// stops: the BIOS's own waits count the clock's periodic interrupts at the
// rate it set.
uint8_t music_saved_rtc_rate = RTC_RATE_4096;

void music_timer_start(void) {
    MusicEngine* e = &music_engine;
    SysFar isr = sys_routine_of(SYS_ROUTINE_PLAYBACK_TIMER, music_timer_isr);
    if (!sys_is_dosv()) {
        e->saved_irq_mask = sys_timer_mask_get();  // read before interrupts go off
        sys_cli();
        e->saved_timer_vector = sys_vector_swap(VEC_PC98_TIMER, isr);
        sys_pit0_setup(e->timer_period);
        sys_timer_mask_set((uint8_t)(e->saved_irq_mask & ~TIMER_LINE_BIT));  // line 0 open
        sys_sti();
        return;
    }
    sys_cli();
    e->saved_timer_vector = sys_vector_swap(VEC_AT_RTC, isr);
    music_saved_rtc_rate = sys_rtc_periodic_on(RTC_RATE_8192);
    e->saved_irq_mask = sys_timer_mask_get();
    sys_timer_mask_set((uint8_t)(e->saved_irq_mask & ~TIMER_LINE_BIT));  // request 8 open
    sys_sti();
    sys_cli();
    sys_rtc_read_flags();  // a flag already raised is cleared
    sys_sti();
}

void music_timer_stop(void) {
    MusicEngine* e = &music_engine;
    sys_cli();
    if (sys_is_dosv()) {
        sys_rtc_periodic_off(music_saved_rtc_rate);
        sys_vector_swap(VEC_AT_RTC, e->saved_timer_vector);
    } else {
        sys_vector_swap(VEC_PC98_TIMER, e->saved_timer_vector);
    }
    sys_timer_mask_set((uint8_t)e->saved_irq_mask);
    sys_sti();
}

void music_timer_isr(void) {
    MusicEngine* e = &music_engine;
    if (sys_is_dosv()) {
        rtc_skip = (uint16_t)(rtc_skip + 1);
        if (rtc_skip < e->timer_period) {
            sys_timer_ack();
            return;  // no engine tick on this clock interrupt
        }
        rtc_skip = 0;
    } else {
        sys_pit0_reload(e->timer_period);  // a new tempo counts from the next period
    }

    uint16_t tick = (uint16_t)(e->tick_count + 1);
    if (tick == MUSIC_STEP_TICKS) {
        e->tick_count = 0;
        if (e->playing == 1 && music_part_step() == 1 && e->repeat == 0) {
            e->playing = 0;
            music_tone_off();
        }
    } else {
        e->tick_count = tick;
        if (tick % EFFECT_STEP_TICKS == 0 && e->effect_playing == 1 && music_effect_step() == 1) {
            e->effect_playing = 0;
            if (e->playing == 0) {
                music_tone_off();
            }
        }
    }
    sys_timer_ack();
}
