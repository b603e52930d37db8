// efsdump.exe FILE: what the engine makes of an effects file, and each
// effect played once by the playback timer. The first line gives the load
// result, the effects loaded and the piece count the program would find
// (effects 1 to 16 started, and stopped at once, in turn); then one line per
// effect: its values, the first of them, and whether the timer played it to
// its end word within a second.
//
//   load=0 effects=16 pieces=16
//   effect=1 values=12 first=392 played=1
#include "music/control.h"
#include "music/effect.h"
#include "music/engine.h"
#include "music/timer.h"
#include "print.h"
#include "system/dos/dosrt.h"

// "name=result", the result a signed number.
static void print_result(const char* name, int16_t result) {
    print(name);
    print(result < 0 ? "=-" : "=");
    print_dec((uint32_t)(result < 0 ? -result : result));
}

// Values of effect n up to its end word.
static uint16_t value_count(int16_t n) {
    SysFar buf = music_engine.effects[n - 1].buffer;
    uint16_t k = 0;
    while (k <= EFFECT_MAX_VALUES && plat_peekw(buf.seg, (uint16_t)(buf.off + 2 * k)) != 0) {
        ++k;
    }
    return k;
}

// Starts effect n and waits until the timer has played it to its end, for
// at most about a second of engine ticks: 1 when it ended.
static int played(int16_t n) {
    if (music_start_effect(n) != 0) {
        return 0;
    }
    uint32_t ticks = 0;
    uint16_t last = music_engine.tick_count;
    while (music_engine.effect_playing == 1 && ticks < 1000) {
        plat_idle();
        uint16_t now = music_engine.tick_count;
        ticks += (uint16_t)((now + MUSIC_STEP_TICKS - last) % MUSIC_STEP_TICKS);
        last = now;
    }
    return music_stop_effect() == ERR_NOT_PLAYING ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        print("usage: efsdump FILE\n");
        return 1;
    }
    int16_t result = music_init(8192);
    if (result != 0) {
        print_result("init", result);
        print("\n");
        return 1;
    }
    result = music_load_effects(argv[1]);
    music_enable(2);
    int16_t pieces = 0;
    for (int16_t n = 1; n <= 16; ++n) {
        if (music_start_effect(n) == 0) {
            music_stop_effect();
            pieces = n;
        }
    }
    print_result("load", result);
    print_field_dec("effects", (uint32_t)music_engine.effect_count);
    print_field_dec("pieces", (uint32_t)pieces);
    print("\n");
    for (int16_t n = 1; n <= music_engine.effect_count; ++n) {
        SysFar buf = music_engine.effects[n - 1].buffer;
        print("effect=");
        print_dec((uint32_t)n);
        print_field_dec("values", value_count(n));
        print_field_dec("first", plat_peekw(buf.seg, buf.off));
        print_field_dec("played", (uint32_t)played(n));
        print("\n");
    }
    music_finish();
    return result == 0 ? 0 : 1;
}
