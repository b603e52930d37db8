// The sys_ operations: every DOS call, BIOS probe and port sequence of the
// program, written once over the primitives of system/platform.h
// (system/*.cpp). The rest of the logic reaches the machine only through
// these; the first few are primitives under their sys_ names.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "system/platform.h"
#include "system/results.h"

// The primitives the rest of the logic uses as they are (system/platform.h)

// The interrupt flag: off, on, and saved then off / put back as saved.
inline void sys_cli(void) {
    plat_cli();
}
inline void sys_sti(void) {
    plat_sti();
}
inline uint16_t sys_irq_save(void) {
    return plat_irq_save();
}
inline void sys_irq_restore(uint16_t saved) {
    plat_irq_restore(saved);
}
// Far memory, byte and word, at segment:offset.
inline uint8_t sys_peekb(uint16_t seg, uint16_t off) {
    return plat_peekb(seg, off);
}
inline uint16_t sys_peekw(uint16_t seg, uint16_t off) {
    return plat_peekw(seg, off);
}
inline void sys_pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    plat_pokeb(seg, off, value);
}
inline void sys_pokew(uint16_t seg, uint16_t off, uint16_t value) {
    plat_pokew(seg, off, value);
}
// Inside every busy wait.
inline void sys_idle(void) {
    plat_idle();
}
// Standard output in text mode, every LF written as CR LF.
inline void sys_stdout_write(const char* text) {
    plat_stdout_write(text);
}
// Ends the program with `code`.
[[noreturn]] inline void sys_exit(int code) {
    plat_exit(code);
}

// Register blocks (system/regs.cpp)

// Zeroes a register block and points DS and ES at the program's segment.
void sys_regs_clear(SysRegs* r);
// Calls DOS (interrupt 21h) with `r`: true when it returns with the carry
// clear, the call's success.
bool sys_dos_call(SysRegs* r);
// Calls the resident FM driver (interrupt 50h) with `r`: true when it
// returns with the carry clear.
bool sys_fm_driver_call(SysRegs* r);

// The program's interrupt routines (system/routines.cpp)

// The far address of one of the program's interrupt routines, with the
// logic's table of them handed to the primitives.
SysFar sys_routine(SysRoutine routine);
// The same for one of the logic's routines (below SYS_ROUTINE_LOGIC_COUNT),
// whose entry calls `fn` from now on: for the code that puts `fn` on a
// vector or hands it to a driver, just before it does.
SysFar sys_routine_of(SysRoutine routine, SysRoutineFn fn);

// Interrupt vectors through DOS (system/hooks.cpp)

// The handler on vector `number` (interrupt 21h, 35h).
SysFar sys_vector_get(uint8_t number);
// Puts `handler` on vector `number` (interrupt 21h, 25h).
void sys_vector_set(uint8_t number, SysFar handler);
// Installs `handler` on vector `number`: the previous handler.
SysFar sys_vector_swap(uint8_t number, SysFar handler);

// DOS memory blocks (system/dosmem.cpp)

// Allocates `paras` paragraphs (interrupt 21h, 48h): the block's segment,
// or 0 with the size of the largest free block in *largest.
uint16_t sys_dos_alloc(uint16_t paras, uint16_t* largest);
// Gives a block back (interrupt 21h, 49h): 0, or minus the DOS error code.
int16_t sys_dos_free(uint16_t seg);

// DOS files (system/dosfile.cpp)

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
// The size of the first file that DOS's search finds for `name` (normal,
// read-only, hidden and system files; find-first, 4Eh), read from the
// search result in the disk transfer area (2Fh). False when none is found.
bool sys_file_find_size(const char* name, uint32_t* size);

// The console and the keyboard (system/console.cpp)

// Every byte of a NUL-terminated string through DOS fast console output
// (interrupt 29h): it reaches the console device even when standard output
// is redirected, ESC sequences included.
void sys_console_write(const char* text);
// One byte through DOS direct console output (interrupt 21h, 06h).
void sys_console_direct(uint8_t byte);
// True when a character is waiting (interrupt 21h, 0Bh); it stays there.
bool sys_key_waiting(void);
// Discards the keys already typed (interrupt 21h, 0C00h).
void sys_keyboard_flush(void);

// Machine detection (system/machine.cpp)

// The machine flags. MACHINE_DOSV selects the PC/AT paths (timer, speaker,
// controllers); MACHINE_PC98 is set on every PC-9801 outcome. The other bits
// record which probe answered; nothing reads them.
enum {
    MACHINE_DOSV = 0x0010,
    MACHINE_PC98 = 0x0020,
    // A PC-9801 by its ROM signatures and BIOS data.
    MACHINE_PC98_ROM_SIG1 = 0x000A,      // the first ROM signature
    MACHINE_PC98_ROM_SIG2 = 0x0002,      // the second ROM signature
    MACHINE_PC98_MODEL_LISTED = 0x0001,  // with the second: a listed model byte
    MACHINE_PC98_HIRES = 0x0008,         // no signature: high-resolution mode
    MACHINE_PC98_BIOS_0400 = 0x0001,     // no signature: PC98_0400_MARK set
    MACHINE_PC98_BIOS_045C = 0x0004,     // any: PC98_045C_MARK set
    // A PC/AT by the first of its services that answers.
    MACHINE_AT_CODE_PAGE = 0x000A,        // the multiplex code-page query (4F01h)
    MACHINE_AT_CODE_PAGE_ROM = 0x0006,    // that, and the ROM mark at F000:E010
    MACHINE_AT_BIOS_04D0_CLEAR = 0x0001,  // that, and AT_04D0_MARK clear
    MACHINE_AT_COUNTRY = 0x0004,          // the video BIOS's country code (5001h)
    MACHINE_AT_IOCTL_4412 = 0x0008,       // DOS function 4412h
    MACHINE_AT_BIOS_TYPE = 0x0002,        // interrupt 15h, 4900h: BL 0
    MACHINE_AT_VECTOR_7D_ZERO = 0x0001,   // none of them; vector 7Dh is zero
    // The final probes of several PC/AT outcomes.
    MACHINE_AT_LEAD_BYTE = 0x0001,       // the lead-byte table's first byte: bit 0 clear
    MACHINE_AT_DISPLAY_REFUSES = 0x0050  // "$IBMADSP" opens, refuses a read (10h: DOSV)
};
// The machine flags: 0 until the first detection (PC-9801 paths).
extern volatile uint16_t sys_machine_flags;
// Runs every probe again and rewrites sys_machine_flags.
void sys_detect_machine(void);
// True when the machine flags select the PC/AT paths.
inline bool sys_is_dosv(void) {
    return (sys_machine_flags & MACHINE_DOSV) != 0;
}
// True on a PC-9801 of the 8 MHz series (1.9968 MHz tone clock).
bool sys_clock_is_8mhz(void);

// The beeper (system/beeper.cpp)

// Programs the beeper counter as a square wave of `divisor`; the gate stays.
void sys_beeper_setup(uint16_t divisor);
// Loads a new divisor into the running beeper counter.
void sys_beeper_divisor(uint16_t divisor);
// Opens and closes the speaker gate.
void sys_beeper_on(void);
void sys_beeper_off(void);

// The PC-9801 bus mouse's timer interrupt (system/hooks.cpp)

// Takes the interrupt over, masked, and gives it back; nothing on DOS/V.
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

// The PC-9801 bus mouse's 8255 (system/busmouse.cpp)

// One frame's reading of the bus mouse.
struct BusMouseReading {
    int16_t h;  // the motion counted since the last reading, -128..127
    int16_t v;
    uint16_t buttons;  // bit 0 left held, bit 1 right held
};
// Re-arms the vertical sync and drops the motion counted so far.
void sys_bus_mouse_clear(void);
// Latches the counts, reads both counters and the buttons a nibble at a
// time, and releases the latch with the mouse's interrupt still off; with
// interrupts disabled (the bus-mouse back end's frame hook).
void sys_bus_mouse_read(BusMouseReading* out);

// The frame tick service (system/vsync.cpp): the PC-9801 display's vertical
// sync, or on DOS/V 8253 counter 0 run at the same rate.

struct VsyncState {
    volatile uint16_t tick_counter_a;  // the step wait: cleared and counted by each step
    volatile uint16_t tick_counter_b;  // frames since the loop began: automatic play's spread
    SysFar saved_vsync_vector;         // vector 0Ah as found
    uint16_t line_restore_mask;        // 0: not running; else the mask found | 0xFB
    void (*tick_hook)(void);           // called on every tick while set
    SysFar saved_timer_vector;         // DOS/V: vector 08h as found
    uint32_t bios_sum;                 // DOS/V: counts run since the BIOS's handler last ran
    bool timer_running;                // DOS/V: counter 0 runs at the frame rate
};
extern VsyncState sys_vsync;
// Clears both counters and, unless running, starts the ticks: on the
// PC-9801 it hooks vectors 0Ah and 18h (the vector found on 18h kept in
// plat_saved_crtbios_vector) and opens the vertical-sync line; on DOS/V it
// hooks vector 08h and runs counter 0 at the frame rate.
void sys_vsync_start(void);
// Undoes the start, if running.
void sys_vsync_end(void);
// The routine on vector 0Ah: counts, calls the hook, acknowledges, re-arms.
void sys_vsync_isr(void);
// The routine on vector 08h on DOS/V: counts, calls the hook, then calls the
// BIOS's handler whenever a whole BIOS period has run, else acknowledges.
void sys_frame_timer_isr(void);

// The PC/AT mouse driver on interrupt 33h (system/mousedrv.cpp)

enum {
    MOUSE_DRIVER_STATE_ROOM = 1024  // bytes for the user's driver state
};
struct MouseDriverState {
    bool present;         // the driver answered the reset and has our handler
    uint16_t saved_size;  // bytes of the user's driver state in saved, 0: none saved
    uint8_t saved[MOUSE_DRIVER_STATE_ROOM];
    volatile int16_t last_x;  // the pointer position last reported
    volatile int16_t last_y;
    volatile int16_t pending_x;  // motion reported and not yet taken, mickeys
    volatile int16_t pending_y;
    volatile uint16_t buttons;  // bit 0 left held, bit 1 right held
};
extern MouseDriverState sys_mouse_driver;
// Finds the driver (vector 33h not 0:0, the reset answers), having saved
// its state first where it can (functions 15h and 16h), sets one mickey a
// pixel without doubling over a wide range, puts the pointer in the middle
// and installs the event handler: false, and nothing done after the reset,
// without a driver.
bool sys_mouse_driver_start(void);
// If started: the event handler removed, the driver's state as saved put
// back (function 17h), or without one the driver reset as a fresh one is.
void sys_mouse_driver_end(void);
// The event handler (SYS_ROUTINE_MOUSE_EVENT): the motion since the last
// report added to the pending motion, the new position and buttons kept.
void sys_mouse_event_isr(void);

// The playback timer's hardware (system/timer.cpp)

// The mask of the 8259 that serves the timer's line.
uint8_t sys_timer_mask_get(void);
void sys_timer_mask_set(uint8_t mask);
// PC-9801 8253 counter 0: programmed as a square wave of `count`, or given a
// new count.
void sys_pit0_setup(uint16_t count);
void sys_pit0_reload(uint16_t count);
// DOS/V real-time clock: periodic interrupts at `rate` (register A's rate
// select): the rate select found, for sys_rtc_periodic_off.
uint8_t sys_rtc_periodic_on(uint8_t rate);
// No more periodic interrupts; register A's rate select back to `rate`; the
// flags cleared.
void sys_rtc_periodic_off(uint8_t rate);
// Reads register C, which clears the clock's interrupt flags.
uint8_t sys_rtc_read_flags(void);
// Acknowledges the timer's interrupt at the controllers (and the clock).
void sys_timer_ack(void);
