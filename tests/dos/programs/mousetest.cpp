// mousetst.exe [SECONDS]: the mouse service over the vertical-sync tick
// service for about SECONDS seconds (default 6, at most 60).
//
//   crtbios wrapper: registers=kept results=passed flags=kept frame=int
//   crtbios before: al=80
//   t=1 ticks=19 x=320 y=200 buttons=0
//   crtbios during: al=80 results=same
//   t=2 ticks=76 x=520 y=0 buttons=0
//   ...
//   buttons seen=0,1,3,2,0
//   vectors ok
//
// Each t= line comes when the DOS clock's second changes: ticks is tick
// counter B then (every vertical sync since the start, about 56 a second),
// and x, y, buttons are the mouse state, read together with interrupts
// disabled. "buttons seen" lists every change of the buttons the main flow
// saw, and "vectors ok" says that vectors 08h, 0Ah, 15h, 18h, 33h and the
// two interrupt controllers' masks are back as they were before the start.
//
// The PC-9801 lines about the CRT BIOS (interrupt 18h):
//   - "crtbios wrapper": the wrapper run once before the start, on a spare
//     vector, in front of a stand-in BIOS that notes what it was given and
//     returns other values in every register, with carry and direction set:
//     the stand-in saw the caller's registers, the caller got the stand-in's
//     results and its own flags back, and the stand-in was called with an
//     interrupt's frame right under the caller's;
//   - "crtbios before" / "during": the display-mode sense (AH = 0Bh) with
//     the BIOS's own vector and then through the wrapper while the service
//     runs; results=same when every register came back the same. The tick
//     counts of the lines after it show the interrupt still armed.
// On a DOS/V machine there are no CRT BIOS lines: the ticks come from 8253
// counter 0 run at the same rate, the mouse from the driver on interrupt 33h.
//
// Exit code 0 when the program ran to its end.
#include "mouse/mouse.h"
#include "print.h"
#include "system/dos/dosrt.h"
#include "system/sysops.h"

enum {
    VEC_TIMER = 0x08,
    VEC_VSYNC = 0x0A,
    VEC_MOUSE = 0x15,
    VEC_CRTBIOS = 0x18,
    VEC_MOUSE_DRIVER = 0x33,
    PROBE_VECTOR = 0x66,  // a user vector; holds the wrapper for one INT
    CRT_SENSE_MODE = 0x0B00,
    MAX_SEEN = 16
};
const uint16_t FLAG_DIRECTION = 0x0400;

// The stand-in BIOS: what it was called with (AX BX CX DX SI DI DS ES BP,
// then its own flags) and the six words on top of its stack.
extern "C" {
volatile uint16_t stand_in_regs[10];
volatile uint16_t stand_in_frame[6];
void stand_in_bios(void);
}

// It returns 1111h, 2222h, ... 9999h in AX BX CX DX SI DI DS ES BP and
// leaves with RETF 2, carry and direction set, as a BIOS that reports in
// the flags does.
asm(".pushsection .text.stand_in_bios,\"ax\",@progbits\n"
    "  .globl stand_in_bios\n"
    "stand_in_bios:\n"
    "  movw  %ax, %cs:stand_in_regs+0\n"
    "  movw  %bx, %cs:stand_in_regs+2\n"
    "  movw  %cx, %cs:stand_in_regs+4\n"
    "  movw  %dx, %cs:stand_in_regs+6\n"
    "  movw  %si, %cs:stand_in_regs+8\n"
    "  movw  %di, %cs:stand_in_regs+10\n"
    "  movw  %ds, %cs:stand_in_regs+12\n"
    "  movw  %es, %cs:stand_in_regs+14\n"
    "  movw  %bp, %cs:stand_in_regs+16\n"
    "  pushfw\n"
    "  popw  %cs:stand_in_regs+18\n"
    "  movw  %sp, %bp\n"  // SS:BP
    "  movw  0(%bp), %ax\n"
    "  movw  %ax, %cs:stand_in_frame+0\n"
    "  movw  2(%bp), %ax\n"
    "  movw  %ax, %cs:stand_in_frame+2\n"
    "  movw  4(%bp), %ax\n"
    "  movw  %ax, %cs:stand_in_frame+4\n"
    "  movw  6(%bp), %ax\n"
    "  movw  %ax, %cs:stand_in_frame+6\n"
    "  movw  8(%bp), %ax\n"
    "  movw  %ax, %cs:stand_in_frame+8\n"
    "  movw  10(%bp), %ax\n"
    "  movw  %ax, %cs:stand_in_frame+10\n"
    "  movw  $0x2222, %bx\n"
    "  movw  $0x3333, %cx\n"
    "  movw  $0x4444, %dx\n"
    "  movw  $0x5555, %si\n"
    "  movw  $0x6666, %di\n"
    "  movw  $0x7777, %ax\n"
    "  movw  %ax, %ds\n"
    "  movw  $0x8888, %ax\n"
    "  movw  %ax, %es\n"
    "  movw  $0x9999, %bp\n"
    "  movw  $0x1111, %ax\n"
    "  stc\n"
    "  std\n"
    "  lretw $2\n"
    ".popsection\n");

namespace {

const uint16_t STAND_IN_RESULTS[9] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555,
                                      0x6666, 0x7777, 0x8888, 0x9999};

bool is_pc98() {
    return (sys_machine_flags & MACHINE_DOSV) == 0;
}

// The nine registers of a block in the order of SysRegs.
void regs_words(const SysRegs& r, uint16_t out[9]) {
    const uint16_t w[9] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, r.bp};
    for (int i = 0; i < 9; ++i) {
        out[i] = w[i];
    }
}

SysRegs patterned(uint16_t ax) {
    SysRegs r;
    r.ax = ax;
    r.bx = 0xB0B1;
    r.cx = 0xC0C1;
    r.dx = 0xD0D1;
    r.si = 0x5150;
    r.di = 0xD1D0;
    r.ds = 0x1234;  // DS means nothing to the wrapper
    r.es = 0xE5E5;
    r.bp = 0xB9B9;
    r.flags = 0;
    return r;
}

void print_words(const volatile uint16_t* w, int n) {
    for (int i = 0; i < n; ++i) {
        print(" ");
        print_hex(w[i], 4);
    }
}

bool check(const char* name, bool good, const char* yes, const char* no) {
    print_field(name, good ? yes : no);
    return good;
}

// The wrapper in front of the stand-in BIOS, reached with INT on a spare
// vector (before the service runs: the stand-in takes the saved vector's
// place for that one call).
bool check_wrapper() {
    const uint16_t ours = plat_program_segment();
    const SysFar wrapper = sys_routine(SYS_ROUTINE_CRTBIOS);
    const SysFar kept = plat_saved_crtbios_vector;
    plat_saved_crtbios_vector.off = (uint16_t)(uintptr_t)stand_in_bios;
    plat_saved_crtbios_vector.seg = ours;

    uint16_t saved = plat_irq_save();
    // The caller (plat_int) enters with carry and direction clear and
    // interrupts as they are now; the stand-in leaves with carry and
    // direction set.
    const uint16_t caller_flags = (uint16_t)(saved & FLAG_INTERRUPT);
    const uint16_t old_off = plat_peekw(0, PROBE_VECTOR * 4);
    const uint16_t old_seg = plat_peekw(0, PROBE_VECTOR * 4 + 2);
    plat_pokew(0, PROBE_VECTOR * 4, wrapper.off);
    plat_pokew(0, PROBE_VECTOR * 4 + 2, wrapper.seg);
    plat_irq_restore(saved);

    const SysRegs in = patterned(0x0A0A);
    SysRegs r = in;
    plat_int(PROBE_VECTOR, &r);

    saved = plat_irq_save();
    plat_pokew(0, PROBE_VECTOR * 4, old_off);
    plat_pokew(0, PROBE_VECTOR * 4 + 2, old_seg);
    plat_irq_restore(saved);
    plat_saved_crtbios_vector = kept;

    uint16_t want_in[9], got_out[9];
    regs_words(in, want_in);
    regs_words(r, got_out);
    bool regs_in = true, regs_out = true;
    for (int i = 0; i < 9; ++i) {
        regs_in = regs_in && stand_in_regs[i] == want_in[i];
        regs_out = regs_out && got_out[i] == STAND_IN_RESULTS[i];
    }
    const uint16_t watched = (uint16_t)(FLAG_CARRY | FLAG_INTERRUPT) | FLAG_DIRECTION;
    bool flags = (r.flags & watched) == caller_flags;
    // The stand-in's stack: its return into the wrapper (IP, CS, the flags
    // the wrapper pushed, interrupts off), right above the frame of the
    // caller's INT (IP into plat_int's machine code, CS, the caller's flags).
    const uint16_t into_caller = (uint16_t)(stand_in_frame[3] - (uint16_t)(uintptr_t)dos_int_call);
    bool frame = (uint16_t)(stand_in_frame[0] - wrapper.off) < 16 && stand_in_frame[1] == ours &&
                 (stand_in_frame[2] & watched) == 0 && into_caller < 256 &&
                 stand_in_frame[4] == ours && (stand_in_frame[5] & watched) == caller_flags &&
                 (stand_in_regs[9] & FLAG_INTERRUPT) == 0;

    print("crtbios wrapper:");
    bool ok = check("registers", regs_in, "kept", "CHANGED");
    ok &= check("results", regs_out, "passed", "CHANGED");
    ok &= check("flags", flags, "kept", "CHANGED");
    ok &= check("frame", frame, "int", "WRONG");
    print("\n");
    if (!ok) {
        print("  stand-in saw:");
        print_words(stand_in_regs, 10);
        print(" stack:");
        print_words(stand_in_frame, 6);
        print("\n  caller got:");
        print_words(got_out, 9);
        print_field_hex("flags", r.flags, 4);
        print("\n");
    }
    return ok;
}

enum { LOOKED_AT_COUNT = 5 };

struct Looks {
    SysFar vectors[LOOKED_AT_COUNT];  // 08h, 0Ah, 15h, 18h, 33h
    uint8_t master_mask, slave_mask;
};

const uint8_t LOOKED_AT[LOOKED_AT_COUNT] = {VEC_TIMER, VEC_VSYNC, VEC_MOUSE, VEC_CRTBIOS,
                                            VEC_MOUSE_DRIVER};

// The vectors and the masks (PC-9801 ports 02h and 0Ah, PC/AT 21h and A1h).
void take(Looks* l) {
    uint16_t saved = plat_irq_save();
    for (int i = 0; i < LOOKED_AT_COUNT; ++i) {
        l->vectors[i].off = plat_peekw(0, (uint16_t)(LOOKED_AT[i] * 4));
        l->vectors[i].seg = plat_peekw(0, (uint16_t)(LOOKED_AT[i] * 4 + 2));
    }
    l->master_mask = plat_inb(is_pc98() ? PC98_PIC_MASTER_MASK : AT_PIC_MASTER_MASK);
    l->slave_mask = plat_inb(is_pc98() ? PC98_PIC_SLAVE_MASK : AT_PIC_SLAVE_MASK);
    plat_irq_restore(saved);
}

bool same(const Looks& a, const Looks& b) {
    for (int i = 0; i < LOOKED_AT_COUNT; ++i) {
        if (a.vectors[i].off != b.vectors[i].off || a.vectors[i].seg != b.vectors[i].seg) {
            return false;
        }
    }
    return a.master_mask == b.master_mask && a.slave_mask == b.slave_mask;
}

void show(const char* label, const Looks& l) {
    print(label);
    for (int i = 0; i < LOOKED_AT_COUNT; ++i) {
        print(" ");
        print_hex(LOOKED_AT[i], 2);
        print("=");
        print_hex(l.vectors[i].seg, 4);
        print(":");
        print_hex(l.vectors[i].off, 4);
    }
    print_field_hex("masks", l.master_mask, 2);
    print("/");
    print_hex(l.slave_mask, 2);
    print("\n");
}

// The DOS clock's seconds (interrupt 21h, AH = 2Ch).
uint8_t dos_second() {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x2C00;
    plat_int(VEC_DOS, &r);
    return (uint8_t)(r.dx >> 8);
}

SysRegs crt_sense() {
    SysRegs r = patterned(CRT_SENSE_MODE);
    plat_int(VEC_CRTBIOS, &r);
    return r;
}

uint16_t seen[MAX_SEEN];
int seen_count;

void note_buttons(uint16_t buttons) {
    if (seen_count == 0 || (seen[seen_count - 1] != buttons && seen_count < MAX_SEEN)) {
        seen[seen_count++] = buttons;
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint16_t seconds = argc > 1 ? parse_seconds(argv[1]) : 6;
    if (seconds == 0) {
        print("mousetest: SECONDS is 1 to 60\n");
        return 1;
    }
    sys_detect_machine();
    const bool pc98 = is_pc98();

    if (pc98) {
        check_wrapper();
    }
    SysRegs before_start = {};
    if (pc98) {
        before_start = crt_sense();
        print("crtbios before:");
        print_field_hex("al", before_start.ax & 0xFF, 2);
        print("\n");
    }

    Looks before, after;
    take(&before);
    mousein_start();

    uint8_t second = dos_second();
    for (uint16_t t = 1; t <= seconds; ++t) {
        for (;;) {
            note_buttons(mousein_state.buttons);
            uint8_t now = dos_second();
            if (now != second) {
                second = now;
                break;
            }
            plat_idle();
        }
        const uint16_t ticks = sys_vsync.tick_counter_b;
        plat_cli();
        const int16_t x = mousein_state.x;
        const int16_t y = mousein_state.y;
        const uint16_t buttons = mousein_state.buttons;
        plat_sti();
        print("t=");
        print_dec(t);
        print_field_dec("ticks", ticks);
        print_field_dec("x", (uint32_t)(int32_t)x);
        print_field_dec("y", (uint32_t)(int32_t)y);
        print_field_dec("buttons", buttons);
        print("\n");

        if (pc98 && t == 1) {
            SysRegs during = crt_sense();
            uint16_t a[9], b[9];
            regs_words(before_start, a);
            regs_words(during, b);
            bool results_same = ((before_start.flags ^ during.flags) & FLAG_CARRY) == 0;
            for (int i = 0; i < 9; ++i) {
                results_same = results_same && a[i] == b[i];
            }
            print("crtbios during:");
            print_field_hex("al", during.ax & 0xFF, 2);
            print_field("results", results_same ? "same" : "DIFFERENT");
            print("\n");
        }
    }

    mousein_end();
    take(&after);

    print("buttons seen=");
    for (int i = 0; i < seen_count; ++i) {
        if (i) {
            print(",");
        }
        print_dec(seen[i]);
    }
    print("\n");
    if (same(before, after)) {
        print("vectors ok\n");
    } else {
        show("vectors before:", before);
        show("vectors after:", after);
    }
    return 0;
}
