// Loading: the sound set-up for the file's kind, the file itself, and the
// number of pieces an intensity can select.
#include "app/app.h"
#include "app/console.h"
#include "app/texts.h"
#include "music/control.h"
#include "music/engine.h"
#include "music/loader.h"
#include "system/platform.h"

// A loading failure: its message, the engine finished, exit code 1.
static void fail_with_engine(const char* message) {
    app_console_write(message);
    music_finish();
    sys_exit(1);
}

static void load_songs(void) {
    app_settings.step_wait = STEP_WAIT_SONG;
    switch (music_load_songs(app_settings.file_name, 0, 0)) {
        case ERR_TOO_MANY:
            fail_with_engine(APP_MSG_BGM_TOO_MANY);
            break;
        case ERR_FORMAT:
            fail_with_engine(APP_MSG_BGM_FORMAT);
            break;
        case ERR_OVERFLOW:
            fail_with_engine(APP_MSG_BGM_OVERFLOW);
            break;
        case ERR_OPEN:
            fail_with_engine(APP_MSG_BGM_OPEN);
            break;
        default:
            break;  // any other result counts as loaded
    }
    music_enable(1);  // songs only
    music_repeat_off();
    app_settings.piece_count = 0;
    for (int16_t n = 1; n <= MAX_PIECES; ++n) {
        if (music_select_song(n) == RESULT_OK) {
            app_settings.piece_count = n;
        }
    }
}

void app_load_data(void) {
    switch (app_settings.kind) {
        case FILE_KIND_BGM:
        case FILE_KIND_EFS:
            if (music_init(ENGINE_BUFFER_SIZE) != RESULT_OK) {
                app_console_write(APP_MSG_NO_MEMORY);
                sys_exit(1);
            }
            if (app_settings.kind == FILE_KIND_BGM) {
                load_songs();
            } else {
                // Effect files need the effect loader, which this program lacks yet.
                music_finish();
                sys_exit(1);
            }
            if (app_settings.piece_count < 1) {
                fail_with_engine(APP_MSG_NO_DATA);
            }
            break;
        default:
            // FM files need the driver link, which this program lacks yet.
            app_settings.step_wait = STEP_WAIT_FM;
            sys_exit(1);
    }
}
