// The FM driver link over DOS and interrupt 50h.
#include "fm/fmlink.h"

const char FM_SIGNATURE[FM_SIGNATURE_SIZE + 1] = "GXDRV";

enum {
    FM_SIZE_LIMIT_HIGH = 0,  // the size's high word must be this: below 65,536 bytes
    DTA_FILE_SIZE = 0x1A,    // offset of the 32-bit file size in a search result
    FIND_ATTRIBUTES = 7      // normal, read-only, hidden and system files
};

bool fmlink_driver_present(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x3500 | VEC_FM_DRIVER;  // get the vector into ES:BX
    sys_int(VEC_DOS, &r);
    for (uint16_t i = 0; i < FM_SIGNATURE_SIZE; ++i) {
        uint8_t b = sys_peekb(r.es, (uint16_t)(r.bx + FM_SIGNATURE_OFFSET + i));
        if (b != (uint8_t)FM_SIGNATURE[i]) {
            return false;
        }
    }
    return true;
}

static uint16_t name_size(const char* name) {
    uint16_t n = 0;
    while (name[n] != 0) {
        ++n;
    }
    return (uint16_t)(n + 1);
}

// The size of the file `name` as DOS's search finds it: the 32-bit value at
// offset 1Ah of the search result in the disk transfer area. False when the
// search finds nothing.
static bool find_size(const char* name, uint32_t* size) {
    SysRegs r;
    sys_regs_clear(&r);
    SysFar path = sys_near(name, name_size(name));
    r.ax = 0x4E00;  // find first
    r.cx = FIND_ATTRIBUTES;
    r.ds = path.seg;
    r.dx = path.off;
    sys_int(VEC_DOS, &r);
    if ((r.flags & FLAG_CARRY) != 0) {
        return false;
    }
    sys_regs_clear(&r);
    r.ax = 0x2F00;  // the disk transfer area's address into ES:BX
    sys_int(VEC_DOS, &r);
    uint16_t low = sys_peekw(r.es, (uint16_t)(r.bx + DTA_FILE_SIZE));
    uint16_t high = sys_peekw(r.es, (uint16_t)(r.bx + DTA_FILE_SIZE + 2));
    *size = ((uint32_t)high << 16) | low;
    return true;
}

SysFar fmlink_load_file(const char* name) {
    SysFar none = {0, 0};
    int16_t handle = sys_file_open(name);
    if (handle < 0) {
        return none;
    }
    uint32_t size = 0;
    if (!find_size(name, &size) || (uint16_t)(size >> 16) != FM_SIZE_LIMIT_HIGH) {
        sys_file_close(handle);
        return none;
    }
    uint16_t bytes = (uint16_t)size;
    uint16_t seg = sys_dos_alloc((uint16_t)(bytes / 16 + 1), nullptr);
    if (seg == 0) {
        sys_file_close(handle);
        return none;
    }
    SysFar block = {0, seg};
    if (sys_file_read(handle, block, bytes) < 0) {
        // The block stays allocated: DOS gives it back when the program ends.
        sys_file_close(handle);
        return none;
    }
    sys_file_close(handle);
    return block;
}

// Interrupt 50h with the registers of `r`: 1 when the driver returns with
// the carry clear, else its AX.
static uint16_t call_driver(SysRegs* r) {
    sys_int(VEC_FM_DRIVER, r);
    if ((r->flags & FLAG_CARRY) == 0) {
        return 1;
    }
    return r->ax;
}

uint16_t fmlink_set_data(SysFar data) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = FM_SET_DATA << 8;
    r.ds = data.seg;
    r.dx = data.off;
    return call_driver(&r);
}

uint16_t fmlink_end(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = FM_END << 8;
    return call_driver(&r);
}

uint16_t fmlink_play(uint16_t song) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = (uint16_t)((FM_PLAY << 8) | (song & 0xFF));
    r.dx = 0;  // DH = 0
    return call_driver(&r);
}

uint16_t fmlink_stop(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = FM_STOP << 8;
    r.dx = 0;  // DL = 0
    sys_int(VEC_FM_DRIVER, &r);
    return r.ax;
}

uint16_t fmlink_is_playing(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = FM_STATUS << 8;
    sys_int(VEC_FM_DRIVER, &r);
    return (uint16_t)(r.ax & 0xFF);
}

uint16_t fmlink_song_count(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = FM_STATUS << 8;
    sys_int(VEC_FM_DRIVER, &r);
    return (uint16_t)(r.dx & 0xFF);
}

void fmlink_free_data(SysFar data) {
    sys_dos_free(data.seg);
}
