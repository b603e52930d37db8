// mouse33.exe: the PC/AT mouse driver on interrupt 33h.
//
// mouse33.exe SECONDS (1 to 60): resets the driver (function 0), installs an
// event handler for motion and both buttons (function 0Ch, mask 1Fh), and
// for SECONDS seconds of the BIOS clock prints a line a second of what the
// handler was last given, then removes the handler (function 0Ch, mask 0)
// and resets the driver again:
//
//   reset ax=FFFF buttons=2
//   t=1 calls=12 masks=01 x=320 y=100 buttons=0 mickeys=80,-24 pos=320,100,0
//   ...
//   buttons seen=0,1,3,2,0
//   removed calls_after=0
//
// calls counts the handler's calls since the start, masks is the OR of the
// event masks it got (AX: 01 motion, 02/04 left down/up, 08/10 right
// down/up), x, y, buttons and mickeys are its last CX, DX, BX and SI, DI,
// and pos is what function 3 says then. "buttons seen" lists every change of
// the handler's buttons that the main loop saw; calls_after counts calls
// during the half second after the removal. Exit code 0, or 1 without a
// driver (reset ax=0000).
//
// mouse33.exe state: the driver's event handler as it is now (function 14h,
// swapped out and straight back), without a reset, and vector 33h; then the
// size of the driver's state (function 15h, 0 when not answered) and its
// sensitivity and threshold (function 1Bh):
//
//   mouse handler mask=0000 at=0000:0000 vector33=F000:1234
//   mouse driver state=0260 sensitivity=50,50,64
//
// mouse33.exe set: the sensitivity set to 30 across and 70 down (function
// 1Ah, the threshold as 1Bh gives it), a user's own setting to find again.
#include "print.h"
#include "system/sysops.h"

extern "C" {
volatile uint16_t handler_calls, handler_masks, handler_mask, handler_buttons;
volatile uint16_t handler_x, handler_y, handler_mickey_x, handler_mickey_y;
void mouse_handler(void);
}

// The driver calls the handler far, with the event mask in AX, the buttons
// in BX, the position in CX, DX and the motion counts in SI, DI; DS is the
// driver's. The handler notes them and returns far.
asm(".pushsection .text.mouse_handler,\"ax\",@progbits\n"
    "  .globl mouse_handler\n"
    "mouse_handler:\n"
    "  movw  %ax, %cs:handler_mask\n"
    "  orw   %ax, %cs:handler_masks\n"
    "  movw  %bx, %cs:handler_buttons\n"
    "  movw  %cx, %cs:handler_x\n"
    "  movw  %dx, %cs:handler_y\n"
    "  movw  %si, %cs:handler_mickey_x\n"
    "  movw  %di, %cs:handler_mickey_y\n"
    "  incw  %cs:handler_calls\n"
    "  lretw\n"
    ".popsection\n");

namespace {

enum {
    MOUSE_VECTOR = 0x33,
    RESET = 0x00,
    POSITION = 0x03,
    SET_HANDLER = 0x0C,
    SWAP_HANDLER = 0x14,
    STATE_SIZE = 0x15,
    SET_SENSITIVITY = 0x1A,
    GET_SENSITIVITY = 0x1B,
    USER_ACROSS = 30,
    USER_DOWN = 70,
    ALL_EVENTS = 0x1F,
    MAX_SEEN = 16
};

SysRegs mouse_call(uint16_t ax, uint16_t cx, uint16_t es, uint16_t dx) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = ax;
    r.cx = cx;
    r.es = es;
    r.dx = dx;
    plat_int(MOUSE_VECTOR, &r);
    return r;
}

uint32_t bios_ticks() {
    uint16_t saved = plat_irq_save();
    uint32_t t = ((uint32_t)plat_peekw(0x40, 0x6E) << 16) | plat_peekw(0x40, 0x6C);
    plat_irq_restore(saved);
    return t;
}

void print_signed(const char* name, uint16_t value) {
    print(name);
    if (value & 0x8000) {
        print("-");
        value = (uint16_t)-value;
    }
    print_dec(value);
}

int state() {
    SysRegs r = mouse_call(SWAP_HANDLER, 0, 0, 0);
    mouse_call(SWAP_HANDLER, r.cx, r.es, r.dx);
    print("mouse handler");
    print_field_hex("mask", r.cx, 4);
    print(" at=");
    print_hex(r.es, 4);
    print(":");
    print_hex(r.dx, 4);
    print(" vector33=");
    print_hex(plat_peekw(0, MOUSE_VECTOR * 4 + 2), 4);
    print(":");
    print_hex(plat_peekw(0, MOUSE_VECTOR * 4), 4);
    print("\n");
    r = mouse_call(STATE_SIZE, 0, 0, 0);
    print("mouse driver");
    print_field_hex("state", r.bx, 4);
    r = mouse_call(GET_SENSITIVITY, 0, 0, 0);
    print_field_dec("sensitivity", r.bx);
    print(",");
    print_dec(r.cx);
    print(",");
    print_dec(r.dx);
    print("\n");
    return 0;
}

int set() {
    SysRegs r = mouse_call(GET_SENSITIVITY, 0, 0, 0);
    r.ax = SET_SENSITIVITY;
    r.bx = USER_ACROSS;
    r.cx = USER_DOWN;
    plat_int(MOUSE_VECTOR, &r);
    return 0;
}

int watch(uint16_t seconds) {
    SysRegs r = mouse_call(RESET, 0, 0, 0);
    print("reset");
    print_field_hex("ax", r.ax, 4);
    print_field_dec("buttons", r.bx);
    print("\n");
    if (r.ax != 0xFFFF)
        return 1;
    mouse_call(SET_HANDLER, ALL_EVENTS, plat_program_segment(), (uint16_t)(uintptr_t)mouse_handler);

    uint16_t seen[MAX_SEEN];
    uint16_t seen_count = 1;
    seen[0] = 0;
    const uint32_t start = bios_ticks();
    uint16_t second = 0;
    while (second < seconds) {
        plat_idle();
        uint16_t buttons = handler_buttons;
        if (buttons != seen[seen_count - 1] && seen_count < MAX_SEEN)
            seen[seen_count++] = buttons;
        // 18.2 ticks a second: second n ends at tick 182 n / 10.
        uint16_t now = (uint16_t)((bios_ticks() - start) * 10 / 182);
        if (now == second)
            continue;
        second = now;
        uint16_t saved = plat_irq_save();
        const uint16_t calls = handler_calls, masks = handler_masks, x = handler_x, y = handler_y,
                       mx = handler_mickey_x, my = handler_mickey_y;
        buttons = handler_buttons;
        plat_irq_restore(saved);
        SysRegs pos = mouse_call(POSITION, 0, 0, 0);
        print("t=");
        print_dec(second);
        print_field_dec("calls", calls);
        print_field_hex("masks", masks, 2);
        print_field_dec("x", x);
        print_field_dec("y", y);
        print_field_dec("buttons", buttons);
        print_signed(" mickeys=", mx);
        print_signed(",", my);
        print_field_dec("pos", pos.cx);
        print(",");
        print_dec(pos.dx);
        print(",");
        print_dec(pos.bx);
        print("\n");
    }

    mouse_call(SET_HANDLER, 0, 0, 0);
    const uint16_t removed_at = handler_calls;
    const uint32_t removed = bios_ticks();
    while (bios_ticks() - removed < 9)
        plat_idle();
    const uint16_t calls_after = (uint16_t)(handler_calls - removed_at);
    mouse_call(RESET, 0, 0, 0);

    print("buttons seen=");
    for (uint16_t i = 0; i < seen_count; ++i) {
        if (i)
            print(",");
        print_dec(seen[i]);
    }
    print("\n");
    print("removed");
    print_field_dec("calls_after", calls_after);
    print("\n");
    return 0;
}

bool same(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

}  // namespace

extern "C" int main(int argc, char** argv) {
    if (argc == 2 && same(argv[1], "state"))
        return state();
    if (argc == 2 && same(argv[1], "set"))
        return set();
    uint16_t seconds = argc == 2 ? parse_seconds(argv[1]) : 0;
    if (seconds == 0) {
        print("usage: mouse33 SECONDS | mouse33 state | mouse33 set\n");
        return 1;
    }
    return watch(seconds);
}
