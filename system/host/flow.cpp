// The two primitives where control leaves the program's logic: the wait in
// its busy loops, where the machine's time passes, and the program's end,
// which returns to the front end (front/run.h catches it). A host with a
// control flow of its own (the web page, front/web/) links its own instead.
#include "system/host/machine.h"
#include "system/platform.h"

void plat_idle(void) {
    host::machine().time().idle();
}

void plat_exit(int code) {
    host::machine().dos().end_program();
    throw host::ProgramExit{code};
}
