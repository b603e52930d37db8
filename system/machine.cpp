// Machine detection: a fixed sequence of BIOS, DOS and memory probes tells
// the PC-9801 from PC/AT compatibles (DOS/V) and records which probe
// answered in the machine flags.
#include "system/platform.h"

volatile uint16_t sys_machine_flags;

// PC-9801 model bytes at FD80:0004 that mark the second ROM signature's
// listed models; the list ends with a 0 byte.
static const uint8_t PC98_MODEL_LIST[] = {0x0D, 0x16, 0x20, 0x22, 0x27, 0x2A, 0x2E, 0x36, 0};
static const char DISPLAY_DEVICE[] = "$IBMADSP";
static uint8_t display_control[4];  // receives the device's control data, unused

static bool model_listed(uint8_t model) {
    for (const uint8_t* p = PC98_MODEL_LIST; *p != 0; ++p) {
        if (*p == model) {
            return true;
        }
    }
    return false;
}

static uint8_t bios_byte(uint16_t off) {
    return sys_peekb(BIOS_DATA_SEG, off);
}

static uint16_t detect_pc98(void) {
    uint16_t flags;
    if (sys_peekw(PC98_ROM_SIG1_SEG, PC98_ROM_SIG1_OFF) == PC98_SIG1) {
        flags = 0x2A;
    } else if (sys_peekw(PC98_ROM_SIG2_SEG, PC98_ROM_SIG2_OFF) == PC98_SIG2) {
        flags = model_listed(sys_peekb(PC98_ROM_SIG2_SEG, PC98_ROM_MODEL_OFF)) ? 0x23 : 0x22;
    } else {
        flags = 0x20;
        if ((bios_byte(PC98_BIOS_FLAG_0501) & PC98_0501_BIT3) != 0) {
            flags |= 0x08;
        }
        if ((bios_byte(PC98_BIOS_0400) & PC98_0400_BIT7) != 0) {
            flags |= 0x01;
        }
    }
    if ((bios_byte(PC98_BIOS_045C) & PC98_045C_BIT6) != 0) {
        flags |= 0x04;
    }
    return flags;
}

// The probes that end several PC/AT outcomes: the DOS lead-byte table and
// the display device.
static uint16_t final_probes(uint16_t flags) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x6300;  // DS:SI = the double-byte lead-byte table
    sys_int(VEC_DOS, &r);
    if ((sys_peekb(r.ds, r.si) & 0x01) == 0) {
        flags |= 0x01;
    }

    sys_regs_clear(&r);
    SysFar name = sys_near(DISPLAY_DEVICE, sizeof DISPLAY_DEVICE);
    r.ax = 0x3D00;
    r.ds = name.seg;
    r.dx = name.off;
    sys_int(VEC_DOS, &r);
    if ((r.flags & FLAG_CARRY) == 0) {
        uint16_t handle = r.ax;
        sys_regs_clear(&r);
        SysFar data = sys_near_out(display_control, sizeof display_control);
        r.ax = 0x4402;  // read control data from the device
        r.bx = handle;
        r.cx = sizeof display_control;
        r.ds = data.seg;
        r.dx = data.off;
        sys_int(VEC_DOS, &r);
        if ((r.flags & FLAG_CARRY) != 0) {
            flags |= 0x50;
        }
        sys_regs_clear(&r);
        r.ax = 0x3E00;
        r.bx = handle;
        sys_int(VEC_DOS, &r);
    }
    return flags;
}

static uint16_t detect_at(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x4F01;  // multiplex query
    r.bx = 0;
    sys_int(VEC_MULTIPLEX, &r);
    if (r.bx != 0) {
        if (sys_peekb(AT_ROM_SEG, AT_ROM_MARK_OFF) == AT_ROM_MARK) {
            return (bios_byte(AT_BIOS_04D0) & AT_04D0_BIT0) == 0 ? 0x17 : 0x16;
        }
        return final_probes(0x1A);
    }

    sys_regs_clear(&r);
    r.ax = 0x5001;  // video function 5001h
    r.bx = 0;
    sys_int(VEC_VIDEO, &r);
    if ((r.bx & 0xFF) != 0) {
        return r.bx == 0x51 ? 0x14 : (uint16_t)(0x14 | r.bx);
    }

    sys_regs_clear(&r);
    r.ax = 0x4412;
    r.flags = FLAG_CARRY;  // an unanswered call leaves it set
    sys_int(VEC_DOS, &r);
    if ((r.flags & FLAG_CARRY) == 0) {
        return final_probes(0x18);
    }

    sys_regs_clear(&r);
    r.ax = 0x4900;
    sys_int(VEC_INT15, &r);
    if ((r.flags & FLAG_CARRY) == 0 && (r.bx & 0xFF) == 0) {
        return final_probes(0x12);
    }
    bool vector_7d_zero = sys_peekw(0, VEC_7D * 4) == 0 && sys_peekw(0, VEC_7D * 4 + 2) == 0;
    return vector_7d_zero ? 0x11 : 0x10;
}

void sys_detect_machine(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x0F00;  // video BIOS query: a PC-9801 leaves AH as it was
    sys_int(VEC_VIDEO, &r);
    sys_machine_flags = (r.ax >> 8) == 0x0F ? detect_pc98() : detect_at();
}
