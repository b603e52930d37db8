// The primitives (plat_): all of the program that touches hardware or DOS.
//
// Each build implements them: real instructions in system/dos/ for
// warbloom.exe, the machine model in system/host/ for the Linux program
// (the web page's own waiting and ending in front/web/). The sys_
// operations over them (system/sysops.h) are written once, so the host
// tests run the very code the DOS program runs; the rest of the logic calls
// sys_ operations only, some of them a primitive under its sys_ name. Each
// primitive's comment says who calls it and when. Port, vector and bit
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

// Port byte input and output. Called by the port sequences of the sys_
// operations, in the main program and inside its interrupt routines.
uint8_t plat_inb(uint16_t port);
void plat_outb(uint16_t port, uint8_t value);

// Interrupt flag. plat_irq_save returns the flags word (interrupt-enable
// state in FLAG_INTERRUPT) and disables; plat_irq_restore puts the enable
// state back as it was found. Called (as sys_cli, sys_sti, sys_irq_save and
// sys_irq_restore for the logic above system/) around every change that an
// interrupt routine must not see half made: a vector and its controller's
// mask, a record shared with a routine. The save and restore are for code
// that may itself run with interrupts off, such as the frame tick hook.
void plat_cli(void);
void plat_sti(void);
uint16_t plat_irq_save(void);
void plat_irq_restore(uint16_t saved);

// Calls interrupt `vector` the way the INT instruction does, with every
// register of `r` loaded and every register stored back afterwards. Called
// by the sys_ operations for each DOS call, BIOS probe, mouse driver and FM
// driver function, in the main program only.
void plat_int(uint8_t vector, SysRegs* r);

// Far memory, byte and word, at segment:offset. Called (as sys_peekb and
// the others for the logic above system/) wherever the program reads or
// writes outside its own data: the engine's buffers in DOS memory blocks,
// the BIOS data and ROM words of machine detection, the FM driver's
// signature.
uint8_t plat_peekb(uint16_t seg, uint16_t off);
uint16_t plat_peekw(uint16_t seg, uint16_t off);
void plat_pokeb(uint16_t seg, uint16_t off, uint8_t value);
void plat_pokew(uint16_t seg, uint16_t off, uint16_t value);

// The program's own segment: its PSP, code, data and stack (tiny model).
// Called by sys_regs_clear for the DS and ES of every DOS and BIOS call.
uint16_t plat_program_segment(void);

// Far address of `size` bytes of the program's own data at `p`, for a DOS
// call that takes a DS:DX-style pointer. On DOS the data already lies in the
// program's segment, so both return (program segment, offset of p). The
// model stages the bytes in the program's segment for the next plat_int;
// with plat_near_out it also copies back to `p` what that call wrote there.
// Called by the sys_ operations just before the plat_int that takes the
// address: a file name, the display probe's receive buffer.
SysFar plat_near(const void* p, uint16_t size);  // read by the call
SysFar plat_near_out(void* p, uint16_t size);    // written by the call

// The program's own interrupt routines, by the interrupt they serve. Each
// has entry code that keeps every register of the interrupted program: on
// DOS a stub in the program's segment, on the model an address it runs the
// routine for. The logic writes the first SYS_ROUTINE_LOGIC_COUNT routines
// and lists them in a table indexed by these numbers (system/routines.cpp);
// the others are the primitives' own.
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
// the primitives keep it and call through it, reading the routine's entry
// each time it runs, so every call passes the same table and an entry may
// be filled just before its first use. Called by sys_routine, whenever the
// program puts one of its routines on a vector or hands it to a driver.
SysFar plat_routine_entry(SysRoutine routine, const SysRoutineFn* table);

// The mouse driver's event handler (SYS_ROUTINE_MOUSE_EVENT) is reached by
// a far call, not by an interrupt, and returns with a far return. Its entry
// code keeps every register too, and stores AX BX CX DX SI DI as the driver
// passed them here before the logic's routine (sys_mouse_event_isr) runs
// and reads them.
extern SysRegs plat_mouse_event_regs;

// Calls the interrupt handler at `handler` the way the INT instruction
// would: the flags pushed, interrupts off, a far call; the handler's IRET
// returns. Called by the DOS/V frame timer's routine to chain the BIOS's
// timer handler it replaced on vector 08h (and once more as the frame
// timer ends, with interrupts off, for a BIOS tick it still owes).
void plat_call_interrupt(SysFar handler);

// The CRT BIOS wrapper (SYS_ROUTINE_CRTBIOS) calls the entry saved here,
// as an INT would, with the caller's registers, then re-arms the vertical
// sync at PC98_VSYNC_REARM. Written by sys_vsync_start, which puts the
// wrapper on vector 18h, with the vector it replaced, and read back by
// sys_vsync_end.
extern SysFar plat_saved_crtbios_vector;

// Called (as sys_idle) inside every busy wait of the main program: the
// loop's step waits, the wait for an FM song to go quiet, the tests' waits.
// On DOS it does nothing; on the model it is where time passes and
// interrupts arrive.
void plat_idle(void);

// Standard output in text mode: the NUL-terminated bytes of `text`, every
// LF written as CR LF. Called (as sys_stdout_write) for the messages of a
// GXP file's loading that go to standard output rather than the console.
void plat_stdout_write(const char* text);

// Ends the program with `code` after flushing standard output. Called (as
// sys_exit) by the program's ways out, and by each build's start-up with
// app_main's result.
[[noreturn]] void plat_exit(int code);

// The program (app/): each build's start-up calls it with the command line's
// arguments (argument 0 the program's path) and ends with its result.
int app_main(int argc, char** argv);
