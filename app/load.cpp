// Loading: the sound set-up for the file's kind.
#include "app/app.h"
#include "app/console.h"
#include "app/texts.h"
#include "music/engine.h"
#include "system/platform.h"

static void load_with_engine(void) {
    if (music_init(ENGINE_BUFFER_SIZE) != 0) {
        app_console_write(APP_MSG_NO_MEMORY);
        sys_exit(1);
    }
    app_settings.step_wait = STEP_WAIT_SONG;
    // Nothing can be loaded into the engine yet: finish it and end.
    music_finish();
    sys_exit(1);
}

void app_load_data(void) {
    switch (app_settings.kind) {
        case FILE_KIND_BGM:
        case FILE_KIND_EFS:
            load_with_engine();
            break;
        default:
            // FM files need the driver link, which this program does not have yet.
            app_settings.step_wait = STEP_WAIT_FM;
            sys_exit(1);
    }
}
