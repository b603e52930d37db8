// The one interface between the program's logic and the machine.
//
// The primitives below are all that touches hardware or DOS. They have two
// implementations chosen at link time: real instructions in system/dos/ for
// warbloom.exe, and the machine model in system/host/ for the Linux build.
// The sys_ operations after them are written once, over the primitives, in
// system/*.cpp, so the host tests run the very code the DOS program runs.
//
// This header is part of the logic: plain C++ that the 16-bit build takes
// (the compiler's own <stdint.h> and <stddef.h>, nothing from a C library).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "system/ports.h"
#include "system/results.h"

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

// =========================================================== primitives

// Port byte input and output.
uint8_t sys_inb(uint16_t port);
void sys_outb(uint16_t port, uint8_t value);

// Interrupt flag. sys_irq_save returns the flags word (interrupt-enable
// state in FLAG_INTERRUPT) and disables; sys_irq_restore puts the enable
// state back as it was found.
void sys_cli(void);
void sys_sti(void);
uint16_t sys_irq_save(void);
void sys_irq_restore(uint16_t saved);

// Calls interrupt `vector` the way the INT instruction does, with every
// register of `r` loaded and every register stored back afterwards.
void sys_int(uint8_t vector, SysRegs* r);

// Far memory, byte and word, at segment:offset.
uint8_t sys_peekb(uint16_t seg, uint16_t off);
uint16_t sys_peekw(uint16_t seg, uint16_t off);
void sys_pokeb(uint16_t seg, uint16_t off, uint8_t value);
void sys_pokew(uint16_t seg, uint16_t off, uint16_t value);

// The program's own segment: its PSP, code, data and stack (tiny model).
uint16_t sys_program_segment(void);

// Far address of `size` bytes of the program's own data at `p`, for a DOS
// call that takes a DS:DX-style pointer. On DOS the data already lies in the
// program's segment, so both return (program segment, offset of p). The
// model stages the bytes in the program's segment for the next sys_int;
// with sys_near_out it also copies back to `p` what that call wrote there.
SysFar sys_near(const void* p, uint16_t size);  // read by the call
SysFar sys_near_out(void* p, uint16_t size);    // written by the call

// The program's own interrupt routines: entry code that keeps every
// register of the interrupted program, then the routine. On DOS an entry
// stub in the program's segment; on the model an address it runs the
// routine for.
enum SysRoutine {
    SYS_ROUTINE_MUSIC_TIMER,  // music_timer_isr
    SYS_ROUTINE_MOUSE_IRQ,    // sys_mouse_irq_isr
    SYS_ROUTINE_VSYNC,        // sys_vsync_isr
    SYS_ROUTINE_CRTBIOS,      // the CRT BIOS wrapper: machine code by nature
    SYS_ROUTINE_BREAK_IGNORE, // Ctrl-Break handler: a far return only
    SYS_ROUTINE_BREAK_DEFAULT,// Ctrl-Break handler: carry set, far return
    SYS_ROUTINE_COUNT
};
SysFar sys_routine(SysRoutine routine);

// Called inside every busy wait. On DOS it does nothing; on the model it is
// where time passes and interrupts arrive.
void sys_idle(void);

// Standard output in text mode: the NUL-terminated bytes of `text`, every
// LF written as CR LF.
void sys_stdout_write(const char* text);

// Ends the program with `code` after flushing standard output.
[[noreturn]] void sys_exit(int code);

// ========================================================= sys_ operations

// Zeroes a register block and points DS and ES at the program's segment.
void sys_regs_clear(SysRegs* r);

// ---- DOS memory blocks (system/dosmem.cpp)
// Allocates `paras` paragraphs (interrupt 21h, 48h): the block's segment,
// or 0 with the size of the largest free block in *largest.
uint16_t sys_dos_alloc(uint16_t paras, uint16_t* largest);
// Gives a block back (interrupt 21h, 49h): 0, or minus the DOS error code.
int16_t sys_dos_free(uint16_t seg);

// ---- DOS files (system/dosfile.cpp)
// Opens a file for reading: a handle (0 or more) or ERR_OPEN.
int16_t sys_file_open(const char* name);
// Closes a handle: 0 or ERR_RANGE.
int16_t sys_file_close(int16_t handle);
// Reads up to `count` bytes into far memory: the bytes read (fewer at the
// end of the file), or minus the DOS error code.
int32_t sys_file_read(int16_t handle, SysFar buffer, uint16_t count);
// Moves the file position (origin 0 start, 1 current, 2 end): the new
// position, or minus the DOS error code.
int32_t sys_file_seek(int16_t handle, int32_t offset, uint8_t origin);

// ---- the beeper (system/beeper.cpp)
// Programs the beeper counter as a square wave of `divisor`; the gate stays.
void sys_beeper_setup(uint16_t divisor);
// Loads a new divisor into the running beeper counter.
void sys_beeper_divisor(uint16_t divisor);
// Opens and closes the speaker gate.
void sys_beeper_on(void);
void sys_beeper_off(void);
// True on a PC-9801 of the 8 MHz series (1.9968 MHz tone clock).
bool sys_clock_is_8mhz(void);

// ---- interrupt vectors and the PC-9801 mouse timer (system/hooks.cpp)
// Installs `handler` on vector `number` through DOS: the previous handler.
SysFar sys_vector_swap(uint8_t number, SysFar handler);
// Takes the bus mouse's own timer interrupt over, masked, and gives it back.
void sys_mouse_irq_take(void);
void sys_mouse_irq_release(void);
void sys_mouse_irq_disable(void);
void sys_mouse_irq_enable(void);
// The routine on vector 15h while taken over: acknowledges and returns.
void sys_mouse_irq_isr(void);

struct MouseIrqState {
    SysFar saved_mouse_vector;
    uint16_t saved_slave_mask;  // bit 5 set: the mouse line was masked before
};
extern MouseIrqState sys_mouse_irq;

// ---- the vertical-sync tick service (system/vsync.cpp)
struct VsyncState {
    volatile uint16_t tick_counter_a;  // +1 per frame
    volatile uint16_t tick_counter_b;  // +1 per frame
    SysFar saved_vsync_vector;         // vector 0Ah as found
    SysFar saved_crtbios_vector;       // vector 18h as found; the wrapper calls it
    uint16_t line_restore_mask;        // 0: not running; else the mask found | 0xFB
    void (*tick_hook)(void);           // called on every tick while set
};
extern VsyncState sys_vsync;
// Clears both counters and, unless running, hooks vectors 0Ah and 18h and
// opens the vertical-sync line.
void sys_vsync_start(void);
// Undoes the start, if running.
void sys_vsync_end(void);
// The routine on vector 0Ah: counts, calls the hook, acknowledges, re-arms.
void sys_vsync_isr(void);

// ---- the playback timer's hardware (system/timer.cpp)
// The mask of the 8259 that serves the timer's line.
uint8_t sys_timer_mask_get(void);
void sys_timer_mask_set(uint8_t mask);
// PC-9801 8253 counter 0: programmed as a square wave of `count`, or given a
// new count.
void sys_pit0_setup(uint16_t count);
void sys_pit0_reload(uint16_t count);
// DOS/V real-time clock: register = (register AND kept) OR added.
void sys_rtc_modify(uint8_t reg, uint8_t kept, uint8_t added);
// Reads a clock register.
uint8_t sys_rtc_read(uint8_t reg);
// Reads register C, which clears the clock's interrupt flags.
uint8_t sys_rtc_read_flags(void);
// Acknowledges the timer's interrupt at the controllers (and the clock).
void sys_timer_ack(void);

// ---- machine detection (system/machine.cpp)
enum {
    MACHINE_DOSV = 0x0010,  // PC/AT paths: timer, speaker, controllers
    MACHINE_PC98 = 0x0020   // set on every PC-9801 outcome
};
// The machine flags: 0 until the first detection (PC-9801 paths).
extern volatile uint16_t sys_machine_flags;
// Runs every probe again and rewrites sys_machine_flags.
void sys_detect_machine(void);
