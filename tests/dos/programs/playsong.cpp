// playsong.exe FILE [SECONDS]: plays song 1 of a song file for about SECONDS
// seconds (default 3), then stops the engine and says how long it played in
// engine ticks (about 1 ms each at tempo 120 on both machines).
//
//   played ticks=3000
#include "music/control.h"
#include "music/engine.h"
#include "music/loader.h"
#include "music/timer.h"
#include "print.h"
#include "system/dos/dosrt.h"

static int fail(const char* what, int16_t result) {
    print(what);
    print("=-");
    print_dec((uint32_t)(result < 0 ? -result : result));
    print("\n");
    music_finish();
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        print("usage: playsong FILE [SECONDS]\n");
        return 1;
    }
    uint16_t seconds = argc > 2 ? parse_seconds(argv[2]) : 3;
    if (seconds == 0) {
        print("playsong: SECONDS is 1 to 60\n");
        return 1;
    }

    int16_t result = music_init(8192);
    if (result != 0) {
        return fail("init", result);
    }
    result = music_load_songs(argv[1], 0, 0);
    if (result != 0) {
        return fail("load", result);
    }
    result = music_select_song(1);
    if (result == 0) {
        result = music_play();
    }
    if (result != 0) {
        return fail("play", result);
    }

    // The playback timer's tick counter runs round 0..19; the steps between two
    // looks at it are the ticks that passed (the loop looks far more often than
    // once in 20 ticks).
    const uint32_t wanted = (uint32_t)seconds * 1000;
    uint32_t ticks = 0;
    uint16_t last = music_engine.tick_count;
    while (ticks < wanted) {
        plat_idle();
        uint16_t now = music_engine.tick_count;
        ticks += (uint16_t)((now + MUSIC_STEP_TICKS - last) % MUSIC_STEP_TICKS);
        last = now;
    }

    music_stop();
    music_finish();
    print("played");
    print_field_dec("ticks", ticks);
    print("\n");
    return 0;
}
