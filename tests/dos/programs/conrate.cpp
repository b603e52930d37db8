// conrate.exe FILE [SECONDS]: the PC-9801 console's pace, against the frame
// ticks (about 56.4 a second), each run for about SECONDS seconds (default
// 5, at most 60):
//
//   lines=N frames=F chars=C
//   steps=S frames=G
//   checks=K frames=H
//
// The first line: N face lines of C characters each ("･ ･)" and CR LF, the
// still mouse's face line) written through DOS fast console output
// (interrupt 29h) in F ticks, and nothing else. The second: S steps of the
// improvisation loop at a step wait of 0 with song file FILE loaded, each
// the loop's own step with a still mouse (its two key checks, the mouse's
// snapshot, the intensity, song 1 started again, its face line) in G ticks:
// the program's own rate of face lines with the left button held. The
// third: K key checks (interrupt 21h, AH = 0Bh) in H ticks.
//
// Exit code 0 when the program ran to its end.
#include "app/app.h"
#include "app/loop.h"
#include "app/texts.h"
#include "mouse/mouse.h"
#include "music/control.h"
#include "music/engine.h"
#include "music/loader.h"
#include "print.h"
#include "system/dos/dosrt.h"
#include "system/sysops.h"

// The first tick from now: a count starts on a tick.
static uint16_t next_tick(void) {
    uint16_t start = sys_vsync.tick_counter_b;
    while (sys_vsync.tick_counter_b == start) {
        plat_idle();
    }
    return sys_vsync.tick_counter_b;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        print("usage: conrate FILE [SECONDS]\n");
        return 1;
    }
    uint16_t seconds = argc > 2 ? parse_seconds(argv[2]) : 5;
    if (seconds == 0) {
        print("conrate: SECONDS is 1 to 60\n");
        return 1;
    }
    const uint16_t wanted = (uint16_t)(seconds * 56);
    if (music_init(ENGINE_BUFFER_SIZE) != 0 || music_load_songs(argv[1], 0, 0) != 0) {
        print("conrate: cannot load the song file\n");
        return 1;
    }
    music_enable(MUSIC_ENABLE_SONGS);
    music_repeat_off();
    app_settings.kind = FILE_KIND_BGM;
    app_settings.piece_count = MAX_PIECES;
    app_settings.step_wait = 0;
    sys_vsync_start();

    uint16_t start = next_tick();
    uint32_t lines = 0;
    while ((uint16_t)(sys_vsync.tick_counter_b - start) < wanted) {
        sys_console_write(APP_FACES[0]);
        sys_console_write(APP_LINE_END);
        ++lines;
    }
    uint16_t line_frames = (uint16_t)(sys_vsync.tick_counter_b - start);

    // The loop's step (app/loop.cpp) at a step wait of 0, the mouse still.
    MouseSnapshot snap = {0, 0, 0};
    start = next_tick();
    uint32_t steps = 0;
    while ((uint16_t)(sys_vsync.tick_counter_b - start) < wanted) {
        if (sys_key_waiting() || snap.buttons == 3) {
            break;
        }
        sys_vsync.tick_counter_a = 0;
        uint16_t t = sys_vsync.tick_counter_a;
        while (!sys_key_waiting() && t < app_settings.step_wait) {
            plat_idle();
            t = sys_vsync.tick_counter_a;
        }
        int16_t prev_x = snap.x;
        int16_t prev_y = snap.y;
        plat_cli();
        snap.x = mousein_state.x;
        snap.y = mousein_state.y;
        snap.buttons = mousein_state.buttons;
        plat_sti();
        int16_t v = app_compute_intensity(prev_x, prev_y, &snap, SPEED_DEFAULT,
                                          app_settings.piece_count, sys_vsync.tick_counter_b);
        app_trigger_piece(v);
        app_print_face_line(v);
        ++steps;
    }
    uint16_t step_frames = (uint16_t)(sys_vsync.tick_counter_b - start);

    start = next_tick();
    uint32_t checks = 0;
    while ((uint16_t)(sys_vsync.tick_counter_b - start) < wanted) {
        if (sys_key_waiting()) {
            break;
        }
        ++checks;
    }
    uint16_t check_frames = (uint16_t)(sys_vsync.tick_counter_b - start);

    sys_vsync_end();
    music_stop();
    music_finish();
    uint32_t chars = 2;
    for (const char* p = APP_FACES[0]; *p != 0; ++p) {
        ++chars;
    }
    print("lines=");
    print_dec(lines);
    print_field_dec("frames", line_frames);
    print_field_dec("chars", chars);
    print("\nsteps=");
    print_dec(steps);
    print_field_dec("frames", step_frames);
    print("\nchecks=");
    print_dec(checks);
    print_field_dec("frames", check_frames);
    print("\n");
    return 0;
}
