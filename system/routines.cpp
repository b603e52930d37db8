// The program's interrupt routines: the table of the logic's own, indexed by
// SysRoutine, that the primitives call through. Each entry is handed in by
// the code that puts its routine on a vector, just before it does, so the
// table names nothing of the subsystems above.
#include "system/sysops.h"

static SysRoutineFn routines[SYS_ROUTINE_LOGIC_COUNT];

SysFar sys_routine(SysRoutine routine) {
    return plat_routine_entry(routine, routines);
}

SysFar sys_routine_of(SysRoutine routine, SysRoutineFn fn) {
    routines[routine] = fn;
    return sys_routine(routine);
}
