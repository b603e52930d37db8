// The program: command line, loading, and the way out.
#include "app/app.h"

#include "app/console.h"
#include "app/texts.h"
#include "music/engine.h"

RunSettings app_settings;

void app_print_usage(void) {
    for (int i = 0; i < APP_USAGE_LINE_COUNT; ++i) {
        app_console_write(APP_USAGE_LINES[i]);
    }
}

int app_main(int argc, char** argv) {
    app_read_arguments(argc, argv);
    app_load_data();
    // The pieces are loaded and counted. Without the improvisation loop
    // there is nothing to play them with: finish the engine and end.
    music_finish();
    return 0;
}
