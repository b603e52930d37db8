// The program's interrupt routines on real DOS: one entry stub for each of
// the logic's routines (see isr.h), calling through the logic's table (the
// mouse driver's event handler far called), the CRT BIOS wrapper
// (crtbios.S), the Ctrl-Break handlers, and their far addresses for the
// vector swaps.
#include "system/dos/isr.h"
#include "system/platform.h"

SysFar plat_saved_crtbios_vector;
SysRegs plat_mouse_event_regs;

// The logic's routines, indexed by SysRoutine: handed over with the first
// address the logic asks for, before any of the stubs can run.
static const SysRoutineFn* logic_routines;

DOS_ISR_DECL(dos_playback_timer_entry);
DOS_ISR_DECL(dos_mouse_timer_entry);
DOS_ISR_DECL(dos_vsync_entry);
DOS_ISR_DECL(dos_frame_timer_entry);
DOS_ISR_DECL(dos_mouse_event_entry);

// Machine code by nature: it calls the saved BIOS entry with the caller's
// registers as they are (crtbios.S).
extern "C" void plat_crtbios_wrapper(void);

// The Ctrl-Break handlers DOS calls through vector 23h: a far return only
// (DOS goes on as if nothing was pressed), and carry set, then a far return
// (DOS ends the program, as it does by default).
extern "C" void dos_break_ignore(void);
extern "C" void dos_break_default(void);
asm(".pushsection .text.dos_break_ignore,\"ax\",@progbits\n"
    "  .globl dos_break_ignore\n"
    "dos_break_ignore:\n"
    "  lretw\n"
    ".popsection\n"
    ".pushsection .text.dos_break_default,\"ax\",@progbits\n"
    "  .globl dos_break_default\n"
    "dos_break_default:\n"
    "  stc\n"
    "  lretw\n"
    ".popsection\n");

// The playback timer may run a part step, which reads the song and may
// reprogram the beeper: a stack of its own with room for that.
DOS_ISR_STUB(dos_playback_timer_entry, logic_routines[SYS_ROUTINE_PLAYBACK_TIMER], 768);
DOS_ISR_STUB(dos_mouse_timer_entry, logic_routines[SYS_ROUTINE_MOUSE_TIMER], 256);
// The vertical sync calls the tick hook, the bus-mouse reader, from its
// routine: a little more than the mouse timer's acknowledgement needs.
DOS_ISR_STUB(dos_vsync_entry, logic_routines[SYS_ROUTINE_VSYNC], 384);
// The DOS/V frame timer calls the tick hook, then the BIOS's timer handler,
// which calls interrupt 1Ch and whatever resident programs hook there: room
// for them too.
DOS_ISR_STUB(dos_frame_timer_entry, logic_routines[SYS_ROUTINE_FRAME_TIMER], 1024);
// The mouse driver's event handler: far called with the event in AX BX CX DX
// SI DI, stored (SysRegs' fields at offsets 0 to 10) before anything else.
static_assert(offsetof(SysRegs, ax) == 0 && offsetof(SysRegs, bx) == 2 &&
                  offsetof(SysRegs, cx) == 4 && offsetof(SysRegs, dx) == 6 &&
                  offsetof(SysRegs, si) == 8 && offsetof(SysRegs, di) == 10,
              "the event stub stores AX to DI at these offsets of SysRegs");
// clang-format off
DOS_FAR_STUB(dos_mouse_event_entry, logic_routines[SYS_ROUTINE_MOUSE_EVENT], 256,
             "  movw  %ax, %cs:plat_mouse_event_regs\n"
             "  movw  %bx, %cs:plat_mouse_event_regs+2\n"
             "  movw  %cx, %cs:plat_mouse_event_regs+4\n"
             "  movw  %dx, %cs:plat_mouse_event_regs+6\n"
             "  movw  %si, %cs:plat_mouse_event_regs+8\n"
             "  movw  %di, %cs:plat_mouse_event_regs+10\n");
// clang-format on

// The entry of each routine, by SysRoutine.
static void (*const ENTRIES[SYS_ROUTINE_COUNT])(void) = {
    dos_playback_timer_entry, dos_mouse_timer_entry, dos_vsync_entry,  dos_frame_timer_entry,
    dos_mouse_event_entry,    plat_crtbios_wrapper,  dos_break_ignore, dos_break_default};

SysFar plat_routine_entry(SysRoutine routine, const SysRoutineFn* table) {
    logic_routines = table;
    SysFar at;
    at.seg = plat_program_segment();
    at.off = (uint16_t)(uintptr_t)ENTRIES[routine];
    return at;
}
