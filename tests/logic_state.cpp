#include "tests/logic_state.h"

#include <cstring>

#include "app/app.h"
#include "music/arena.h"
#include "music/engine.h"
#include "mouse/mouse.h"
#include "system/platform.h"

namespace test {

void reset_logic_state() {
    std::memset(static_cast<void*>(&music_engine), 0, sizeof music_engine);
    std::memset(static_cast<void*>(&music_arena), 0, sizeof music_arena);
    std::memset(static_cast<void*>(&app_settings), 0, sizeof app_settings);
    std::memset(static_cast<void*>(&app_fm_data), 0, sizeof app_fm_data);
    std::memset(static_cast<void*>(&mousein_state), 0, sizeof mousein_state);
    std::memset(static_cast<void*>(&sys_vsync), 0, sizeof sys_vsync);
    std::memset(static_cast<void*>(&sys_mouse_irq), 0, sizeof sys_mouse_irq);
    rtc_skip = 0;
    sys_machine_flags = 0;
}

}  // namespace test
