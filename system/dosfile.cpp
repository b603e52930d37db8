// DOS file access: open for reading, close, read into far memory, seek.
#include "system/platform.h"

static uint16_t name_size(const char* name) {
    uint16_t n = 0;
    while (name[n] != 0) {
        ++n;
    }
    return (uint16_t)(n + 1);
}

int16_t sys_file_open(const char* name) {
    SysRegs r;
    sys_regs_clear(&r);
    SysFar path = sys_near(name, name_size(name));
    r.ax = 0x3D00;  // open, read only
    r.ds = path.seg;
    r.dx = path.off;
    sys_int(VEC_DOS, &r);
    if ((r.flags & FLAG_CARRY) != 0) {
        return ERR_OPEN;  // whatever DOS's reason
    }
    return (int16_t)r.ax;
}

int16_t sys_file_close(int16_t handle) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x3E00;
    r.bx = (uint16_t)handle;
    sys_int(VEC_DOS, &r);
    return (r.flags & FLAG_CARRY) != 0 ? (int16_t)ERR_RANGE : (int16_t)RESULT_OK;
}

int32_t sys_file_read(int16_t handle, SysFar buffer, uint16_t count) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x3F00;
    r.bx = (uint16_t)handle;
    r.cx = count;
    r.ds = buffer.seg;
    r.dx = buffer.off;
    sys_int(VEC_DOS, &r);
    if ((r.flags & FLAG_CARRY) != 0) {
        return -(int32_t)r.ax;
    }
    return (int32_t)r.ax;
}

int32_t sys_file_seek(int16_t handle, int32_t offset, uint8_t origin) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = (uint16_t)(0x4200 | origin);
    r.bx = (uint16_t)handle;
    r.cx = (uint16_t)((uint32_t)offset >> 16);
    r.dx = (uint16_t)((uint32_t)offset & 0xFFFF);
    sys_int(VEC_DOS, &r);
    if ((r.flags & FLAG_CARRY) != 0) {
        return -(int32_t)r.ax;
    }
    return (int32_t)(((uint32_t)r.dx << 16) | r.ax);
}
