// Entry point of the DOS program, at PSP:0100 (tiny model, see tiny.ld).
//
// On entry DOS has set DS = ES = PSP and CS:IP, SS:SP from the MZ header.
// This code makes every segment register the program's one segment, loads
// the whole 32-bit ESP (the compiled code addresses the stack through ESP,
// so its high word must be 0), gives back any memory beyond the top of the
// stack, clears BSS, fills the stack with a marker byte (so that the deepest
// use can be measured later) and calls dos_start, which never returns.
//
// Every instruction carries its size suffix: the encoding does not depend on
// the assembler's default for 16-bit code.
#include "system/dos/dosrt.h"

    .code16
    .section .text.entry,"ax",@progbits
    .globl  _start
    .type   _start,@function
_start:
    cli
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    movw    %ax, %ss
    movl    $__stack_top, %esp
    sti
    cld

    // Shrink the program's memory block to the top of the stack
    // (interrupt 21h, AH = 4Ah, ES = PSP, BX = paragraphs). With
    // MINALLOC = MAXALLOC it is that size already; this keeps it so when a
    // loader hands out more.
    movw    $__dos_block_paras, %bx
    movb    $0x4A, %ah
    int     $0x21

    // BSS := 0.
    movl    $__bss_start, %edi
    movl    $__bss_end, %ecx
    subl    %edi, %ecx
    xorl    %eax, %eax
    rep stosb

    // Stack := marker bytes (dos_stack_used counts the ones overwritten).
    movl    $__stack_bottom, %edi
    movl    $__stack_top, %ecx
    subl    %edi, %ecx
    movb    $DOS_STACK_MARK, %al
    rep stosb

    xorl    %eax, %eax
    xorl    %ebx, %ebx
    xorl    %ecx, %ecx
    xorl    %edx, %edx
    xorl    %esi, %esi
    xorl    %edi, %edi
    xorl    %ebp, %ebp
    calll   dos_start           // 32-bit call: the compiled code returns with retl

    movw    $0x4CFF, %ax        // not reached: dos_start ends the program
    int     $0x21
    .size   _start, . - _start

    .section .note.GNU-stack,"",@progbits
