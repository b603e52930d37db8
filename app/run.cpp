// Before and after the loop: the keyboard, Ctrl-Break, the mouse and the
// cursor, and the orderly way out with the closing lines.
#include "app/app.h"
#include "app/console.h"
#include "app/texts.h"
#include "fm/fmlink.h"
#include "mouse/mouse.h"
#include "music/control.h"
#include "music/engine.h"
#include "system/platform.h"

// Mouse start position, in initialised data.
static const int16_t START_POSITION[2] = {320, 200};

// Points the Ctrl-Break vector (23h) at one of the program's handlers.
static void set_break_handler(SysRoutine handler) {
    SysFar at = sys_routine(handler);
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x2523;
    r.ds = at.seg;
    r.dx = at.off;
    sys_int(VEC_DOS, &r);
}

// A far return only: DOS goes on as if nothing was pressed.
void app_break_ignore(void) {
    set_break_handler(SYS_ROUTINE_BREAK_IGNORE);
}

// Carry set, then a far return: DOS ends the program, as by default.
void app_break_restore(void) {
    set_break_handler(SYS_ROUTINE_BREAK_DEFAULT);
}

void app_prepare_input(void) {
    app_flush_keyboard();
    app_break_ignore();
    mousein_start();
    mousein_set_position(START_POSITION[0], START_POSITION[1]);
    if (app_settings.speed_factor != 0) {
        int16_t ratio = (int16_t)(app_settings.speed_factor * 4);
        mousein_set_ratio(ratio, ratio);
    }
    app_console_write(APP_SEQ_CURSOR_HIDE);
}

void app_shutdown(void) {
    if (app_settings.kind == FILE_KIND_BGM || app_settings.kind == FILE_KIND_EFS) {
        music_stop();
        music_finish();
    } else {
        // The driver lets go of the data before its block goes back to DOS.
        fmlink_end();
        fmlink_free_data(app_fm_data);
    }
    mousein_end();
    app_break_restore();
    app_flush_keyboard();  // the key that ended the loop is not passed on
    app_console_write(APP_SEQ_CURSOR_SHOW);
    app_console_write(APP_LINE_END);
    app_console_write(APP_CLOSING_TITLE);
    app_console_write(APP_CLOSING_CREDITS);
    sys_exit(0);
}
