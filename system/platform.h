// The primitives: all of the program that touches hardware or DOS.
//
// Each build implements them: real instructions in system/dos/ for
// warbloom.exe, the machine model in system/host/ for the Linux program.
// The sys_ operations over them (system/sysops.h) are written once, so the
// host tests run the very code the DOS program runs. Port, vector and bit
// names are in system/ports.h.
//
// Plain C++ that the 16-bit build takes (the compiler's own <stdint.h> and
// <stddef.h>, nothing from a C library).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "system/ports.h"

// A far address: offset word, then segment word, as in memory.
struct SysFar {
    uint16_t off;
    uint16_t seg;
};

// Registers of a software interrupt, in and out. `flags` carries the carry
// flag in both directions (set it before the call where a service wants it).
struct SysRegs {
    uint16_t ax, bx, cx, dx, si, di, ds, es, bp, flags;
};

// Port byte input and output.
uint8_t plat_inb(uint16_t port);
void plat_outb(uint16_t port, uint8_t value);

// Interrupt flag. plat_irq_save returns the flags word (interrupt-enable
// state in FLAG_INTERRUPT) and disables; plat_irq_restore puts the enable
// state back as it was found.
void plat_cli(void);
void plat_sti(void);
uint16_t plat_irq_save(void);
void plat_irq_restore(uint16_t saved);

// Calls interrupt `vector` the way the INT instruction does, with every
// register of `r` loaded and every register stored back afterwards.
void plat_int(uint8_t vector, SysRegs* r);

// Far memory, byte and word, at segment:offset.
uint8_t plat_peekb(uint16_t seg, uint16_t off);
uint16_t plat_peekw(uint16_t seg, uint16_t off);
void plat_pokeb(uint16_t seg, uint16_t off, uint8_t value);
void plat_pokew(uint16_t seg, uint16_t off, uint16_t value);

// The program's own segment: its PSP, code, data and stack (tiny model).
uint16_t plat_program_segment(void);

// Far address of `size` bytes of the program's own data at `p`, for a DOS
// call that takes a DS:DX-style pointer. On DOS the data already lies in the
// program's segment, so both return (program segment, offset of p). The
// model stages the bytes in the program's segment for the next plat_int;
// with plat_near_out it also copies back to `p` what that call wrote there.
SysFar plat_near(const void* p, uint16_t size);  // read by the call
SysFar plat_near_out(void* p, uint16_t size);    // written by the call

// The program's own interrupt routines, by the interrupt they serve. Each
// has entry code that keeps every register of the interrupted program: on
// DOS a stub in the program's segment, on the model an address it runs the
// routine for. The logic writes the first SYS_ROUTINE_LOGIC_COUNT routines
// and lists them in a table indexed by these numbers; the others are the
// primitives' own.
enum SysRoutine {
    SYS_ROUTINE_PLAYBACK_TIMER,  // the engine's clock: 8253 counter 0 or the clock
    SYS_ROUTINE_MOUSE_TIMER,     // the PC-9801 bus mouse's timer, taken over
    SYS_ROUTINE_VSYNC,           // the PC-9801 vertical sync
    SYS_ROUTINE_FRAME_TIMER,     // DOS/V: 8253 counter 0 run at the frame rate
    SYS_ROUTINE_MOUSE_EVENT,     // DOS/V: the mouse driver's event handler, below
    SYS_ROUTINE_LOGIC_COUNT,
    SYS_ROUTINE_CRTBIOS = SYS_ROUTINE_LOGIC_COUNT,  // CRT BIOS wrapper, below
    SYS_ROUTINE_BREAK_IGNORE,                       // Ctrl-Break: a far return only, DOS goes on
    SYS_ROUTINE_BREAK_DEFAULT,                      // Ctrl-Break: carry set, DOS ends the program
    SYS_ROUTINE_COUNT
};
typedef void (*SysRoutineFn)(void);
// The far address of `routine`. `table` is the logic's list of its routines;
// the primitives keep it and call through it, so every call passes the same.
SysFar plat_routine_entry(SysRoutine routine, const SysRoutineFn* table);

// The mouse driver's event handler (SYS_ROUTINE_MOUSE_EVENT) is reached by
// a far call, not by an interrupt, and returns with a far return. Its entry
// code keeps every register too, and stores AX BX CX DX SI DI as the driver
// passed them here before the logic's routine runs.
extern SysRegs plat_mouse_event_regs;

// Calls the interrupt handler at `handler` the way the INT instruction
// would: the flags pushed, interrupts off, a far call; the handler's IRET
// returns. From inside one of the program's interrupt routines, it chains
// the handler that the routine replaced on its vector.
void plat_call_interrupt(SysFar handler);

// The CRT BIOS wrapper (SYS_ROUTINE_CRTBIOS) calls the entry saved here,
// as an INT would, with the caller's registers, then re-arms the vertical
// sync at PC98_VSYNC_REARM. Whoever puts the wrapper on vector 18h keeps
// the vector it replaced here.
extern SysFar plat_saved_crtbios_vector;

// Called inside every busy wait. On DOS it does nothing; on the model it is
// where time passes and interrupts arrive.
void plat_idle(void);

// Standard output in text mode: the NUL-terminated bytes of `text`, every
// LF written as CR LF.
void plat_stdout_write(const char* text);

// Ends the program with `code` after flushing standard output.
[[noreturn]] void plat_exit(int code);

// The program (app/): each build's start-up calls it with the command line's
// arguments (argument 0 the program's path) and ends with its result.
int app_main(int argc, char** argv);
