// plat_crtbios_wrapper: the routine on vector 18h (the PC-9801's CRT BIOS)
// while the vertical-sync tick service runs.
//
// A CRT BIOS call may leave the vertical-sync interrupt disarmed. The
// wrapper calls the BIOS entry that was on vector 18h before the service
// started (plat_saved_crtbios_vector, system/platform.h), exactly as the
// caller's INT would have, writes port 64h to re-arm the interrupt, and
// returns the BIOS's results to the caller:
//   - every register the caller loaded (general, segment, BP) reaches the
//     BIOS untouched: the wrapper changes none before the call;
//   - the call is made as INT makes it: the flags are pushed (IF and TF
//     already clear, as INT left them) and the far call goes through the
//     saved vector in memory, so the BIOS's IRET (or RETF 2) returns here;
//   - OUT keeps AL and every flag, and nothing else runs after the BIOS, so
//     its register results go back as they are;
//   - IRET pops the frame of the caller's INT, which puts back the flags as
//     they were at that instruction.
// The caller's stack carries only the INT frame and the 6 bytes of the call.
// DS may be anything on entry: the saved vector is read through CS, which is
// the program's segment.
//
// Every instruction carries its size suffix: the encoding does not depend on
// the assembler's default for 16-bit code.

#include "system/ports.h"

    .code16
    .section .text.plat_crtbios_wrapper,"ax",@progbits
    .globl  plat_crtbios_wrapper
    .type   plat_crtbios_wrapper,@function
plat_crtbios_wrapper:
    pushfw                                          // INT: flags, then far call
    lcallw  *%cs:plat_saved_crtbios_vector           // offset word, segment word
    outb    %al, $PC98_VSYNC_REARM                  // any value re-arms
    iretw
    .size   plat_crtbios_wrapper, . - plat_crtbios_wrapper

    .section .note.GNU-stack,"",@progbits
