// The DOS program's own run-time: what the start-up code, the exit path and
// the machine-code routines of system/dos/ share. Nothing outside system/dos/
// and the DOS test programs includes this; the logic sees only
// system/platform.h.
//
// The code runs in real mode with 32-bit operands and addresses (clang -m16):
//   - CS = DS = ES = SS = the program's segment, always, outside the short
//     stretches of machine code that change a segment register and put it
//     back (compiled string instructions write through ES);
//   - the high word of ESP, and of every near pointer, is 0;
//   - the direction flag is clear.
// FS and GS are scratch registers for far memory.
#pragma once

// Byte the start-up code writes over the whole stack before main runs.
#define DOS_STACK_MARK 0x5A

#ifndef __ASSEMBLER__

#include <stddef.h>
#include <stdint.h>

#include "system/platform.h"

// Stack arguments, whatever -mregparm says: for routines called from
// machine code and for the library calls the compiler makes that way.
#define DOS_CDECL __attribute__((regparm(0)))

extern "C" {
// The program: the start-up code calls it with the arguments of the command
// line and ends the program with its result. -ffreestanding makes main an
// ordinary function, so it needs C linkage to keep the name the start-up
// code calls.
int main(int argc, char** argv);

// Start-up, after crt0.S has set up segments, stack and BSS (start.cpp).
[[noreturn]] DOS_CDECL void dos_start(void);

// Registers `fn` to run at plat_exit, after the ones registered later
// (exit.cpp). Returns 0, or -1 when the table is full.
int dos_atexit(void (*fn)(void));

// INT `vector` through the vector table with the registers of `r`
// (intcall.S); the machine code behind plat_int.
DOS_CDECL void dos_int_call(uint32_t vector, SysRegs* r);

// Deepest use of the main stack so far, in bytes (start.cpp).
uint16_t dos_stack_used(void);

// From tiny.ld.
extern char __stack_bottom[];
extern char __stack_top[];
}

#endif  // __ASSEMBLER__
