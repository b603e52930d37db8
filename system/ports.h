// Port, vector and bit names of the two machine families. Shared by the
// DOS primitives (their assembly included), the sys_ operations and the
// machine model, so that a port number is written in one place only.
#pragma once

// The names that assembly uses too: macros, which a .S file can include.
#define PC98_VSYNC_REARM 0x64  // any write arms the next vertical-sync interrupt

#ifndef __ASSEMBLER__

// Real-mode memory: BIOS data and ROM words
enum {
    BIOS_DATA_SEG = 0x0000,
    PC98_BIOS_0400 = 0x0400,       // PC98_0400_MARK: looked for by machine detection
    PC98_BIOS_FLAG_0501 = 0x0501,  // the tone clock's series and the display mode
    PC98_BIOS_045C = 0x045C,       // PC98_045C_MARK: looked for by machine detection
    AT_BIOS_04D0 = 0x04D0,         // AT_04D0_MARK: looked for by machine detection
    PC98_ROM_SIG1_SEG = 0xFFF7,    // word at FFF7:0000 = 1827h on some models
    PC98_ROM_SIG1_OFF = 0x0000,
    PC98_ROM_SIG2_SEG = 0xFD80,  // word at FD80:0002 = 2A27h, model byte at :0004
    PC98_ROM_SIG2_OFF = 0x0002,
    PC98_ROM_MODEL_OFF = 0x0004,
    AT_ROM_SEG = 0xF000,  // byte at F000:E010 probed by machine detection
    AT_ROM_MARK_OFF = 0xE010
};

enum {
    PC98_SIG1 = 0x1827,
    PC98_SIG2 = 0x2A27,
    AT_ROM_MARK = 0x54,
    PC98_0501_8MHZ = 0x80,   // BIOS 0000:0501 bit 7: 1.9968 MHz timer clock (8 MHz series)
    PC98_0501_HIRES = 0x08,  // BIOS 0000:0501 bit 3: the high-resolution display mode
    PC98_0400_MARK = 0x80,   // BIOS 0000:0400 bit 7: MACHINE_PC98_BIOS_0400 when set
    PC98_045C_MARK = 0x40,   // BIOS 0000:045C bit 6: MACHINE_PC98_BIOS_045C when set
    AT_04D0_MARK = 0x01      // BIOS 0000:04D0 bit 0: MACHINE_AT_BIOS_04D0_CLEAR when clear
};

// Interrupt vectors
enum {
    VEC_VIDEO = 0x10,      // PC/AT video BIOS (on the PC-9801: slave line 0)
    VEC_INT15 = 0x15,      // PC/AT system services
    VEC_USER_TICK = 0x1C,  // PC/AT: called by the BIOS timer handler every tick
    VEC_DOS = 0x21,
    VEC_CTRL_BREAK = 0x23,
    VEC_FAST_CONSOLE = 0x29,
    VEC_MULTIPLEX = 0x2F,
    VEC_AT_MOUSE_DRIVER = 0x33,  // PC/AT: the mouse driver's services
    VEC_FM_DRIVER = 0x50,        // the resident FM driver
    VEC_7D = 0x7D
};

// The processor's flags
enum { FLAG_CARRY = 0x0001, FLAG_INTERRUPT = 0x0200 };

// The beeper
enum {
    // PC-9801: 8253 counter 1 drives the buzzer; the 8255 system port gates it.
    PC98_PIT_CONTROL = 0x3FDF,
    PC98_PIT_COUNTER1 = 0x3FDB,
    PC98_SYSPORT_CONTROL = 0x37,  // 8255 port C bit set/reset
    // PC/AT: 8253 counter 2 drives the speaker; port 0x61 gates it.
    AT_PIT_CONTROL = 0x43,
    AT_PIT_COUNTER2 = 0x42,
    AT_SPEAKER_PORT = 0x61
};

enum {
    PC98_PIT_BEEPER_MODE = 0x76,  // counter 1, low then high byte, mode 3, binary
    AT_PIT_SPEAKER_MODE = 0xB6,   // counter 2, low then high byte, mode 3, binary
    PC98_BUZZER_ON = 0x06,        // port C bit 3 cleared: the buzzer sounds
    PC98_BUZZER_OFF = 0x07,       // port C bit 3 set: silent
    AT_SPEAKER_GATE = 0x01,       // port 0x61 bit 0: counter 2 gate
    AT_SPEAKER_DATA = 0x02        // port 0x61 bit 1: speaker data
};

// Interrupt controllers, playback timer, real-time clock
enum {
    PC98_PIC_MASTER_CMD = 0x00,
    PC98_PIC_MASTER_MASK = 0x02,
    PC98_PIC_SLAVE_CMD = 0x08,
    PC98_PIC_SLAVE_MASK = 0x0A,
    AT_PIC_MASTER_CMD = 0x20,
    AT_PIC_MASTER_MASK = 0x21,
    AT_PIC_SLAVE_CMD = 0xA0,
    AT_PIC_SLAVE_MASK = 0xA1,
    PC98_PIT_COUNTER0 = 0x71,
    PC98_PIT_CONTROL_LOW = 0x77,
    AT_RTC_INDEX = 0x70,
    AT_RTC_DATA = 0x71
};

enum {
    PIC_EOI = 0x20,         // non-specific end of interrupt
    PIC_READ_ISR = 0x0B,    // OCW3: the next command-port read gives the in-service register
    PC98_PIT0_MODE = 0x36,  // counter 0, low then high byte, mode 3, binary
    RTC_REG_A = 0x0A,
    RTC_REG_B = 0x0B,
    RTC_REG_C = 0x0C,
    RTC_RATE_8192 = 0x03,  // register A rate select: 8192 interrupts per second
    RTC_RATE_4096 = 0x04,  // rate select 4: 4096 per second
    RTC_A_RATE = 0x0F,     // register A bits 0-3: the rate select
    RTC_B_PERIODIC = 0x40  // register B: periodic interrupt enable
};

enum {
    VEC_PC98_TIMER = 0x08,    // master line 0: 8253 counter 0
    VEC_PC98_VSYNC = 0x0A,    // master line 2: the CRT's vertical sync
    VEC_PC98_MOUSE = 0x15,    // slave line 5: the bus mouse's timer
    VEC_PC98_CRTBIOS = 0x18,  // the CRT BIOS
    VEC_AT_TIMER = 0x08,      // master line 0: 8253 counter 0, the BIOS's 18.2 Hz tick
    VEC_AT_RTC = 0x70         // slave line 0: the real-time clock
};

// PC-9801 display and system port; PC/AT timer and BIOS tick
enum {
    PC98_SYSPORT_C = 0x35,           // system port 8255: port C read
    PC98_PIT_COUNTER0_ALT = 0x3FD9,  // the 8253 again at 3FD9h-3FDFh (odd ports)
    AT_PIT_COUNTER0 = 0x40,          // the BIOS's timer: 18.2 interrupts a second
    AT_PIT_COUNTER1 = 0x41,          // memory refresh
    PC98_VSYNC_LINE_BIT = 0x04,      // master mask bit 2: the vertical-sync line
    TIMER_LINE_BIT = 0x01            // the playback timer's line: PC-9801 master 0, PC/AT slave 0
};

enum {
    AT_BIOS_TICKS_OFF = 0x046C,     // 0000:046C: the BIOS's tick count since midnight (32 bits)
    AT_BIOS_MIDNIGHT_OFF = 0x0470,  // 0000:0470: set when the count passes midnight
    AT_PIT0_MODE = 0x36,            // counter 0, low then high byte, mode 3, binary
    AT_PORT61_REFRESH = 0x10,       // port 0x61 bit 4: toggles with every memory refresh
    AT_PORT61_OUT2 = 0x20           // port 0x61 bit 5: counter 2's output
};

// The 8259's command words: the bits by which a command-port write is told
// apart, and the initialisation words that follow ICW1 on the data port
enum {
    PIC_ICW1 = 0x10,          // command port bit 4: ICW1, an initialisation begins
    PIC_ICW1_SINGLE = 0x02,   // ICW1 bit 1 "SNGL": no cascade, so no ICW3
    PIC_ICW1_IC4 = 0x01,      // ICW1 bit 0 "IC4": an ICW4 follows
    PIC_OCW_KIND = 0x18,      // bits 3-4 of any other command: 01 OCW3, 00 OCW2
    PIC_OCW3 = 0x08,          // bits 3-4 as OCW3 has them
    PIC_OCW3_READ = 0x02,     // OCW3 bit 1 "RR": bit 0 chooses what a command-port read gives
    PIC_OCW3_ISR = 0x01,      // OCW3 bit 0 "RIS": the in-service register, else the requests
    PIC_READ_IRR = 0x0A,      // OCW3: the next command-port reads give the request register
    PIC_OCW2_OP = 0xE0,       // OCW2 bits 5-7 "R SL EOI": the operation
    PIC_SPECIFIC_EOI = 0x60,  // OCW2: end of interrupt of the line in bits 0-2
    PIC_OCW2_LINE = 0x07      // OCW2 bits 0-2 "L": the line
};

// Interrupt request lines: the master's and the slave's inputs
enum {
    PC98_TIMER_LINE = 0,    // master: 8253 counter 0
    PC98_VSYNC_LINE = 2,    // master: the CRT's vertical sync
    PC98_CASCADE_LINE = 7,  // master: the slave's output
    PC98_MOUSE_LINE = 5,    // slave: the bus mouse's timer (interrupt request 13)
    AT_TIMER_LINE = 0,      // master: 8253 counter 0
    AT_CASCADE_LINE = 2,    // master: the slave's output
    AT_RTC_LINE = 0,        // slave: the real-time clock (interrupt request 8)
    AT_PS2_MOUSE_LINE = 4,  // slave: the PS/2 mouse (interrupt request 12)
    PC98_FM_LINE = 4,       // slave: the FM board's OPN, set to INT5 (interrupt request 12)
    AT_FM_LINE = 5          // master: the FM board's OPN (interrupt request 5)
};

// The 8253's control word; its counters' access orders and modes
enum {
    PIT_CW_COUNTER_SHIFT = 6,  // bits 6-7 "SC": the counter (3: read-back, the 8254's only)
    PIT_CW_READ_BACK = 3,
    PIT_CW_ACCESS_SHIFT = 4,  // bits 4-5 "RW": the access order below
    PIT_CW_ACCESS_BITS = 0x03,
    PIT_CW_MODE_SHIFT = 1,  // bits 1-3 "M": the mode
    PIT_CW_MODE_BITS = 0x07,
    PIT_CW_BCD = 0x01,            // bit 0: count in BCD
    PIT_ACCESS_LATCH = 0,         // "RW" 00: latch the count for reading
    PIT_ACCESS_LOW = 1,           // 01: the low byte only
    PIT_ACCESS_HIGH = 2,          // 10: the high byte only
    PIT_ACCESS_LOW_HIGH = 3,      // 11: the low byte, then the high byte
    PIT_MODE_RATE = 2,            // mode 2: rate generator
    PIT_MODE_SQUARE = 3,          // mode 3: square wave
    PIT_MODE_LAST = 5,            // modes 6 and 7 are 2 and 3 again
    PIT_REG_CONTROL = 3,          // the control word's port, after counters 0-2's
    AT_PIT1_REFRESH_MODE = 0x54,  // counter 1, low byte only, mode 2, binary
    AT_PIT1_REFRESH_COUNT = 18    // the BIOS's refresh: 15.085 us
};

// The PC/AT real-time clock's registers and bits
enum {
    RTC_REG_D = 0x0D,
    RTC_REGISTERS = 0x80,  // the index's range: bits 0-6 (bit 7 masks the NMI)
    RTC_INDEX_BITS = 0x7F,
    RTC_A_UIP = 0x80,          // register A bit 7: an update in progress (read-only)
    RTC_A_DIVIDER_32K = 0x20,  // register A bits 4-6 "DV" 010: the 32,768 Hz time base
    RTC_RATE_1024 = 0x06,      // register A rate select 6: 1024 per second
    RTC_B_24_HOUR = 0x02,      // register B bit 1: 24-hour mode
    RTC_C_PERIODIC = 0x40,     // register C bit 6 "PF": the periodic flag
    RTC_C_IRQ = 0x80,          // register C bit 7 "IRQF": an enabled flag is set
    RTC_D_VALID = 0x80         // register D bit 7 "VRT": the RAM and time are valid
};

// An 8255's control word: a mode word, or one bit of port C set or reset
enum {
    PPI_MODE_WORD = 0x80,   // bit 7 set: a mode word
    PPI_BSR_BIT_SHIFT = 1,  // bits 1-3: the bit of port C
    PPI_BSR_BIT_BITS = 0x07,
    PPI_BSR_SET = 0x01  // bit 0: set, else reset
};

// PC-9801 system port 8255 port C and PC/AT port 0x61 bits
enum {
    PC98_SYSPORT_C_BUZZER_OFF = 0x08,  // port C bit 3: the buzzer is silent
    AT_PORT61_WRITTEN = 0x0F,          // port 0x61 bits 0-3: what a write sets
    AT_PORT61_POWER_ON = 0x30          // bits 4 and 5 high, the speaker off
};

// The PC-9801 bus mouse interface (an 8255)
enum {
    PC98_MOUSE_PORT_A = 0x7FD9,  // the selected nibble; bit 5 right, bit 7 left (0 held)
    PC98_MOUSE_PORT_C = 0x7FDD,  // bit 7 latch, bit 6 axis, bit 5 half, bit 4 interrupt off
    PC98_MOUSE_CONTROL = 0x7FDF,
    PC98_MOUSE_RATE = 0xBFDB
};

enum {
    PC98_MOUSE_INT_OFF = 0x09,    // port C bit 4 set: no mouse interrupt
    PC98_MOUSE_INT_ON = 0x08,     // port C bit 4 cleared
    PC98_MOUSE_MODE = 0x93,       // mode 0: A in, B in, C upper out, C lower in
    PC98_SLAVE_MOUSE_BIT = 0x20,  // slave mask bit 5: the mouse line
    PC98_MOUSE_LATCH_LOW = 0x0E,  // control: port C bit 7 cleared
    PC98_MOUSE_LATCH_HIGH = 0x0F  // control: port C bit 7 set
};

enum {
    PC98_MOUSE_C_LATCH = 0x80,     // port C bit 7: the counts held for reading
    PC98_MOUSE_C_VERTICAL = 0x40,  // port C bit 6: the vertical count, else horizontal
    PC98_MOUSE_C_HIGH = 0x20,      // port C bit 5: the count's high nibble, else low
    PC98_MOUSE_C_INT_OFF = 0x10,   // port C bit 4: no mouse interrupt
    PC98_MOUSE_A_NIBBLE = 0x0F,    // port A bits 0-3: the selected nibble of a count
    PC98_MOUSE_A_RIGHT_UP = 0x20,  // port A bit 5: the right button is up
    PC98_MOUSE_A_LEFT_UP = 0x80,   // port A bit 7: the left button is up
    PC98_MOUSE_A_HIGH = 0x50,      // port A bits 4 and 6: read high
    PC98_MOUSE_RATE_BITS = 0x03    // rate port bits 0-1: 120, 60, 30 or 15 interrupts a second
};

// The FM board: a YM2203 (OPN) at the same ports on both families (on the
// PC-9801 the board's factory setting), its registers and status bits
enum {
    FM_ADDRESS_PORT = 0x188,  // write: the register to address; read: the status
    FM_DATA_PORT = 0x18A      // write: the addressed register's value; read: its value
};

enum {
    OPN_SSG_LAST = 0x0F,        // registers 00h-0Fh: the SSG's
    OPN_SSG_MIXER = 0x07,       // tone (bits 0-2) and noise (bits 3-5) off, the I/O ports (6-7)
    OPN_SSG_LEVEL = 0x08,       // 08h-0Ah: the channels' levels
    OPN_SSG_NOISE = 0x06,       // the noise period
    OPN_TIMER_A_HIGH = 0x24,    // timer A's value, bits 9-2
    OPN_TIMER_A_LOW = 0x25,     // bits 1-0
    OPN_TIMER_B = 0x26,         // timer B's value
    OPN_TIMER_CONTROL = 0x27,   // load, enable and reset bits; channel 3's mode in bits 6-7
    OPN_KEY = 0x28,             // key on (operators in bits 4-7) and off, channel in bits 0-1
    OPN_DT_MUL = 0x30,          // 30h-3Eh, per operator: detune and multiple
    OPN_TL = 0x40,              // total level
    OPN_KS_AR = 0x50,           // key scale and attack rate
    OPN_DR = 0x60,              // decay rate
    OPN_SR = 0x70,              // sustain rate
    OPN_SL_RR = 0x80,           // sustain level and release rate
    OPN_FNUM_LOW = 0xA0,        // A0h-A2h: F-number bits 7-0 (taking the latched high part)
    OPN_BLOCK_FNUM_HIGH = 0xA4, // A4h-A6h: block (bits 5-3) and F-number bits 10-8
    OPN_FB_CONNECTION = 0xB0    // B0h-B2h: feedback (bits 5-3) and connection (bits 2-0)
};

enum {
    OPN_LOAD_A = 0x01,     // timer control: timer A counts
    OPN_LOAD_B = 0x02,     // timer B counts
    OPN_ENABLE_A = 0x04,   // timer A's overflow sets its flag (and the interrupt)
    OPN_ENABLE_B = 0x08,   // timer B's
    OPN_RESET_A = 0x10,    // timer A's flag cleared
    OPN_RESET_B = 0x20,    // timer B's
    OPN_STATUS_A = 0x01,   // status: timer A's flag
    OPN_STATUS_B = 0x02,   // timer B's flag
    OPN_STATUS_BUSY = 0x80 // the chip is taking a write
};

#endif  // __ASSEMBLER__
