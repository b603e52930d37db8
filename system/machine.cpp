// Machine detection: a fixed sequence of BIOS, DOS and memory probes tells
// the PC-9801 from PC/AT compatibles (DOS/V) and records which probe
// answered in the machine flags.
#include "system/sysops.h"

volatile uint16_t sys_machine_flags;

enum {
    VIDEO_QUERY = 0x0F,         // AH of the video BIOS query, kept by a PC-9801
    COUNTRY_JAPAN = 0x51,       // the video BIOS's country code 81: Japan
    LEAD_BYTE_TABLE_BIT = 0x01  // bit 0 of the lead-byte table's first byte
};

bool sys_clock_is_8mhz(void) {
    return (plat_peekb(BIOS_DATA_SEG, PC98_BIOS_FLAG_0501) & PC98_0501_8MHZ) != 0;
}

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
    return plat_peekb(BIOS_DATA_SEG, off);
}

static uint16_t detect_pc98(void) {
    uint16_t flags = MACHINE_PC98;
    if (plat_peekw(PC98_ROM_SIG1_SEG, PC98_ROM_SIG1_OFF) == PC98_SIG1) {
        flags |= MACHINE_PC98_ROM_SIG1;
    } else if (plat_peekw(PC98_ROM_SIG2_SEG, PC98_ROM_SIG2_OFF) == PC98_SIG2) {
        flags |= MACHINE_PC98_ROM_SIG2;
        if (model_listed(plat_peekb(PC98_ROM_SIG2_SEG, PC98_ROM_MODEL_OFF))) {
            flags |= MACHINE_PC98_MODEL_LISTED;
        }
    } else {
        if ((bios_byte(PC98_BIOS_FLAG_0501) & PC98_0501_HIRES) != 0) {
            flags |= MACHINE_PC98_HIRES;
        }
        if ((bios_byte(PC98_BIOS_0400) & PC98_0400_MARK) != 0) {
            flags |= MACHINE_PC98_BIOS_0400;
        }
    }
    if ((bios_byte(PC98_BIOS_045C) & PC98_045C_MARK) != 0) {
        flags |= MACHINE_PC98_BIOS_045C;
    }
    return flags;
}

// The probes that end several PC/AT outcomes: the DOS lead-byte table and
// the display device.
static uint16_t final_probes(uint16_t flags) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x6300;  // DS:SI = the double-byte lead-byte table
    plat_int(VEC_DOS, &r);
    if ((plat_peekb(r.ds, r.si) & LEAD_BYTE_TABLE_BIT) == 0) {
        flags |= MACHINE_AT_LEAD_BYTE;
    }

    int16_t handle = sys_file_open(DISPLAY_DEVICE);
    if (handle >= 0) {
        sys_regs_clear(&r);
        SysFar data = plat_near_out(display_control, sizeof display_control);
        r.ax = 0x4402;  // read control data from the device
        r.bx = (uint16_t)handle;
        r.cx = sizeof display_control;
        r.ds = data.seg;
        r.dx = data.off;
        if (!sys_dos_call(&r)) {
            flags |= MACHINE_AT_DISPLAY_REFUSES;
        }
        sys_file_close(handle);
    }
    return flags;
}

static uint16_t detect_at(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x4F01;  // multiplex query: the code page
    r.bx = 0;
    plat_int(VEC_MULTIPLEX, &r);
    if (r.bx != 0) {
        if (plat_peekb(AT_ROM_SEG, AT_ROM_MARK_OFF) == AT_ROM_MARK) {
            uint16_t flags = MACHINE_DOSV | MACHINE_AT_CODE_PAGE_ROM;
            if ((bios_byte(AT_BIOS_04D0) & AT_04D0_MARK) == 0) {
                flags |= MACHINE_AT_BIOS_04D0_CLEAR;
            }
            return flags;
        }
        return final_probes(MACHINE_DOSV | MACHINE_AT_CODE_PAGE);
    }

    sys_regs_clear(&r);
    r.ax = 0x5001;  // video function 5001h: the country code
    r.bx = 0;
    plat_int(VEC_VIDEO, &r);
    if ((r.bx & 0xFF) != 0) {
        uint16_t flags = MACHINE_DOSV | MACHINE_AT_COUNTRY;
        return r.bx == COUNTRY_JAPAN ? flags : (uint16_t)(flags | r.bx);
    }

    sys_regs_clear(&r);
    r.ax = 0x4412;
    r.flags = FLAG_CARRY;  // an unanswered call leaves it set
    if (sys_dos_call(&r)) {
        return final_probes(MACHINE_DOSV | MACHINE_AT_IOCTL_4412);
    }

    sys_regs_clear(&r);
    r.ax = 0x4900;         // the BIOS type
    r.flags = FLAG_CARRY;  // a BIOS that does not know the function leaves it set
    plat_int(VEC_INT15, &r);
    if ((r.flags & FLAG_CARRY) == 0 && (r.bx & 0xFF) == 0) {
        return final_probes(MACHINE_DOSV | MACHINE_AT_BIOS_TYPE);
    }
    bool vector_7d_zero = plat_peekw(0, VEC_7D * 4) == 0 && plat_peekw(0, VEC_7D * 4 + 2) == 0;
    return vector_7d_zero ? (uint16_t)(MACHINE_DOSV | MACHINE_AT_VECTOR_7D_ZERO)
                          : (uint16_t)MACHINE_DOSV;
}

void sys_detect_machine(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = VIDEO_QUERY << 8;  // video BIOS query: a PC-9801 leaves AH as it was
    plat_int(VEC_VIDEO, &r);
    sys_machine_flags = (r.ax >> 8) == VIDEO_QUERY ? detect_pc98() : detect_at();
}
