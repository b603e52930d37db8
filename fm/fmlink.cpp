// The FM driver link over DOS and interrupt 50h.
#include "fm/fmlink.h"

const char FM_SIGNATURE[FM_SIGNATURE_SIZE + 1] = "GXDRV";

enum {
    FM_SIZE_LIMIT_HIGH = 0  // the size's high word must be this: below 65,536 bytes
};

bool fmlink_driver_present(void) {
    SysFar entry = sys_vector_get(VEC_FM_DRIVER);
    for (uint16_t i = 0; i < FM_SIGNATURE_SIZE; ++i) {
        uint8_t b = sys_peekb(entry.seg, (uint16_t)(entry.off + FM_SIGNATURE_OFFSET + i));
        if (b != (uint8_t)FM_SIGNATURE[i]) {
            return false;
        }
    }
    return true;
}

SysFar fmlink_load_file(const char* name) {
    SysFar none = {0, 0};
    int16_t handle = sys_file_open(name);
    if (handle < 0) {
        return none;
    }
    uint32_t size = 0;
    if (!sys_file_find_size(name, &size) || (uint16_t)(size >> 16) != FM_SIZE_LIMIT_HIGH) {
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
    if (sys_fm_driver_call(r)) {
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
    r.dx = 0;                // DL = 0
    sys_fm_driver_call(&r);  // the answer in AX, whatever the carry
    return r.ax;
}

// The driver's status (AH = 4): AL sounding, DL the song count.
static SysRegs status(void) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = FM_STATUS << 8;
    sys_fm_driver_call(&r);  // the answer in AX, whatever the carry
    return r;
}

uint16_t fmlink_is_playing(void) {
    return (uint16_t)(status().ax & 0xFF);
}

uint16_t fmlink_song_count(void) {
    return (uint16_t)(status().dx & 0xFF);
}

void fmlink_free_data(SysFar data) {
    sys_dos_free(data.seg);
}
