// The program's interrupt routines on real DOS: one entry stub each (see
// isr.h), the CRT BIOS wrapper (crtbios.S), the Ctrl-Break handlers, and
// their far addresses for the vector swaps.
#include "music/timer.h"
#include "system/dos/isr.h"
#include "system/platform.h"

DOS_ISR_DECL(dos_music_timer_entry);
DOS_ISR_DECL(dos_mouse_irq_entry);
DOS_ISR_DECL(dos_vsync_entry);

// Machine code by nature: it calls the saved BIOS entry with the caller's
// registers as they are (crtbios.S).
extern "C" void sys_crtbios_wrapper(void);
static_assert(offsetof(VsyncState, saved_crtbios_vector) == 8,
              "crtbios.S calls through the saved vector at sys_vsync + 8");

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
DOS_ISR_STUB(dos_music_timer_entry, music_timer_isr, 768);
DOS_ISR_STUB(dos_mouse_irq_entry, sys_mouse_irq_isr, 256);
// The vertical sync calls the tick hook, the bus-mouse reader, from its
// routine: a little more than the mouse timer's acknowledgement needs.
DOS_ISR_STUB(dos_vsync_entry, sys_vsync_isr, 384);

SysFar sys_routine(SysRoutine routine) {
    SysFar at;
    at.seg = sys_program_segment();
    switch (routine) {
        case SYS_ROUTINE_MUSIC_TIMER:
            at.off = (uint16_t)(uintptr_t)dos_music_timer_entry;
            break;
        case SYS_ROUTINE_MOUSE_IRQ:
            at.off = (uint16_t)(uintptr_t)dos_mouse_irq_entry;
            break;
        case SYS_ROUTINE_VSYNC:
            at.off = (uint16_t)(uintptr_t)dos_vsync_entry;
            break;
        case SYS_ROUTINE_CRTBIOS:
            at.off = (uint16_t)(uintptr_t)sys_crtbios_wrapper;
            break;
        case SYS_ROUTINE_BREAK_IGNORE:
            at.off = (uint16_t)(uintptr_t)dos_break_ignore;
            break;
        case SYS_ROUTINE_BREAK_DEFAULT:
            at.off = (uint16_t)(uintptr_t)dos_break_default;
            break;
        default:
            at.off = 0;
            at.seg = 0;
            break;
    }
    return at;
}
