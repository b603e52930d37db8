// Waiting and ending in the web page. The browser runs the machine in slices
// (one a displayed frame): the program's busy wait goes back to the browser
// whenever the machine's next event lies past the slice's end, and goes on in
// the next slice where it was, its stack kept by Asyncify; meanwhile the
// page may take the sound up to the slice's end. The machine runs in
// fast mode, so its time depends on its own events only: a session in the
// page is the same, tick for tick, as one of the Linux program in fast mode.
// The program's end leaves its stack behind for good.
#include "front/web/web.h"
#include "system/host/machine.h"
#include "system/platform.h"

void plat_idle(void) {
    host::Machine& m = host::machine();
    for (;;) {
        uint64_t e = m.time().next_event();
        if (e == UINT64_MAX) {
            e = m.now() + m.tone_clock_hz() / 1000;  // as the model's idle: a millisecond
        }
        if (e <= front::web::slice_end()) {
            break;
        }
        front::web::set_waiting(true);
        web_js_wait();
        front::web::set_waiting(false);
    }
    m.time().idle();
}

void plat_exit(int code) {
    host::machine().dos().end_program();
    web_js_exit(code);
    __builtin_unreachable();
}
