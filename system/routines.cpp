// The program's interrupt routines: the logic's table of them, indexed by
// SysRoutine, handed to the primitives with every address asked for.
#include "music/timer.h"
#include "system/sysops.h"

static const SysRoutineFn ROUTINES[SYS_ROUTINE_LOGIC_COUNT] = {
    music_timer_isr,      // SYS_ROUTINE_PLAYBACK_TIMER
    sys_mouse_irq_isr,    // SYS_ROUTINE_MOUSE_TIMER
    sys_vsync_isr,        // SYS_ROUTINE_VSYNC
    sys_frame_timer_isr,  // SYS_ROUTINE_FRAME_TIMER
    sys_mouse_event_isr   // SYS_ROUTINE_MOUSE_EVENT
};

SysFar sys_routine(SysRoutine routine) {
    return plat_routine_entry(routine, ROUTINES);
}
