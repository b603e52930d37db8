// Port, vector and bit names of the two machine families. Shared by the
// DOS primitives, the sys_ operations and the machine model, so that a
// port number is written in one place only.
#pragma once

// ---- real-mode memory: interrupt vectors, BIOS data, ROM words ----------
enum {
    BIOS_DATA_SEG = 0x0000,
    PC98_BIOS_0400 = 0x0400,       // bit 7 probed by machine detection
    PC98_BIOS_FLAG_0501 = 0x0501,  // bit 7: 8 MHz series tone clock; bit 3 probed
    PC98_BIOS_045C = 0x045C,       // bit 6 probed by machine detection
    AT_BIOS_04D0 = 0x04D0,         // bit 0 probed by machine detection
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
    PC98_0501_8MHZ = 0x80,  // BIOS 0000:0501 bit 7: 1.9968 MHz timer clock
    PC98_0501_BIT3 = 0x08,
    PC98_0400_BIT7 = 0x80,
    PC98_045C_BIT6 = 0x40,
    AT_04D0_BIT0 = 0x01
};

// ---- interrupt vectors ----------------------------------------------------
enum {
    VEC_VIDEO = 0x10,  // PC/AT video BIOS (on the PC-9801: slave line 0)
    VEC_INT15 = 0x15,  // PC/AT system services
    VEC_DOS = 0x21,
    VEC_CTRL_BREAK = 0x23,
    VEC_FAST_CONSOLE = 0x29,
    VEC_MULTIPLEX = 0x2F,
    VEC_7D = 0x7D
};

// ---- the processor's flags ----------------------------------------------------
enum { FLAG_CARRY = 0x0001, FLAG_INTERRUPT = 0x0200 };

// ---- the beeper ---------------------------------------------------------------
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
