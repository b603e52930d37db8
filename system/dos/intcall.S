// dos_int_call(vector, r): the software interrupt behind plat_int.
//
//   extern "C" __attribute__((regparm(0)))
//   void dos_int_call(uint32_t vector, SysRegs* r);
//
// SysRegs, 16-bit fields: ax 0, bx 2, cx 4, dx 6, si 8, di 10, ds 12, es 14,
// bp 16, flags 18.
//
// Loads AX BX CX DX SI DI BP DS ES from r and the carry flag from bit 0 of
// r->flags, then does what INT does: pushes the flags, clears IF and makes a
// far call through the vector table entry (no self-modifying code); the
// handler's IRET pops both. Afterwards every register and the flags go back
// to r, and DS = ES = SS, the direction flag and every 32-bit register of the
// caller are restored. Machine code rather than inline assembly: a generic
// version needs more registers than the compiler has to give.
#include "system/dos/dosrt.h"

    .code16
    .section .text.dos_int_call,"ax",@progbits
    .globl  dos_int_call
    .type   dos_int_call,@function
dos_int_call:
    pushal                      // 32 bytes: return address at 32(%esp),
                                // vector at 36, r at 40
    movzbl  36(%esp), %eax
    movl    40(%esp), %esi
    xorw    %bx, %bx
    movw    %bx, %fs
    pushl   %fs:(,%eax,4)       // the vector table entry: offset, segment
    pushl   %esi                // r; the entry is now at 4(%esp)
    pushw   12(%esi)            // DS to load, popped last
    movw    14(%esi), %es
    movw    0(%esi), %ax
    movw    2(%esi), %bx
    movw    4(%esi), %cx
    movw    6(%esi), %dx
    movw    10(%esi), %di
    movw    16(%esi), %bp
    btw     $0, 18(%esi)        // carry in: CF = bit 0 of r->flags
    movw    8(%esi), %si        // SI last: it held the pointer
    popw    %ds                 // (MOV and POP keep CF)
    pushfw                      // INT: flags, IF off, far call; the entry
    cli                         // is at 6(%esp) now
    lcallw  *6(%esp)

    pushw   %ds                 // stack: SI 4, flags 2, DS 2, r 4, entry 4
    pushfw
    pushl   %esi
    movl    8(%esp), %esi       // r; DS may be anything now: write through SS
    movw    %ax, %ss:0(%esi)
    movw    %bx, %ss:2(%esi)
    movw    %cx, %ss:4(%esi)
    movw    %dx, %ss:6(%esi)
    movw    %di, %ss:10(%esi)
    movw    %es, %ss:14(%esi)
    movw    %bp, %ss:16(%esi)
    popl    %eax
    movw    %ax, %ss:8(%esi)    // SI
    popw    %ax
    movw    %ax, %ss:18(%esi)   // flags
    popw    %ax
    movw    %ax, %ss:12(%esi)   // DS
    addl    $8, %esp            // r and the vector table entry
    movw    %ss, %ax
    movw    %ax, %ds
    movw    %ax, %es
    cld                         // a handler may return with DF set
    popal
    retl
    .size   dos_int_call, . - dos_int_call

    .section .note.GNU-stack,"",@progbits
