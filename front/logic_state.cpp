// The logic's global records put back as a freshly started program has
// them: the bytes of every one, as the process found them before main,
// copied back. The list of them is checked against the data
// symbols of the logic library (logic_state_test.cpp), so a global missing
// here fails a test.
#include "front/logic_state.h"

#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/loop.h"
#include "mouse/mouse.h"
#include "music/arena.h"
#include "music/engine.h"
#include "music/timer.h"
#include "system/sysops.h"

namespace front {

namespace {

template <typename T>
constexpr LogicGlobal global(const char* name, T& record) {
    return LogicGlobal{name, const_cast<void*>(static_cast<volatile void*>(&record)),
                       sizeof record};
}
#define LOGIC_GLOBAL(record) global(#record, record)

const LogicGlobal GLOBALS[] = {
    // app/: the settings of the run, the FM data block, the loop's snapshot.
    LOGIC_GLOBAL(app_settings),
    LOGIC_GLOBAL(app_fm_data),
    LOGIC_GLOBAL(app_snapshot),
    // music/: the engine, its arena, the clock-interrupt count and the
    // real-time clock's rate as the timer's start found it.
    LOGIC_GLOBAL(music_engine),
    LOGIC_GLOBAL(music_arena),
    LOGIC_GLOBAL(rtc_skip),
    LOGIC_GLOBAL(music_saved_rtc_rate),
    // mouse/: the mouse service's record.
    LOGIC_GLOBAL(mousein_state),
    // system/: the frame ticks, the bus mouse's interrupt, the mouse driver's
    // record and the machine flags.
    LOGIC_GLOBAL(sys_vsync),
    LOGIC_GLOBAL(sys_mouse_irq),
    LOGIC_GLOBAL(sys_mouse_driver),
    LOGIC_GLOBAL(sys_machine_flags),
};
#undef LOGIC_GLOBAL

const LogicGlobalSetAside SET_ASIDE[] = {
    {"display_control", "the display probe's receive buffer (system/machine.cpp): never read"},
    {"app_read_arguments(int, char**)::empty",
     "the empty argument of app_read_arguments (app/args.cpp): never written"},
    {"routines",
     "the table of the logic's interrupt routines (system/routines.cpp): each entry written "
     "before its routine is reachable, always with the same routine"},
};

// Every global's bytes before main: constant-initialised, so already their
// values at the program's start.
std::vector<std::vector<unsigned char>> initial_bytes() {
    std::vector<std::vector<unsigned char>> bytes;
    for (const LogicGlobal& g : GLOBALS) {
        const auto* at = static_cast<const unsigned char*>(g.at);
        bytes.emplace_back(at, at + g.size);
    }
    return bytes;
}
const std::vector<std::vector<unsigned char>> INITIAL = initial_bytes();

}  // namespace

void reset_logic_state() {
    for (std::size_t i = 0; i < std::size(GLOBALS); ++i) {
        std::memcpy(GLOBALS[i].at, INITIAL[i].data(), GLOBALS[i].size);
    }
}

std::span<const LogicGlobal> logic_globals() {
    return GLOBALS;
}

std::span<const LogicGlobalSetAside> logic_globals_set_aside() {
    return SET_ASIDE;
}

}  // namespace front
