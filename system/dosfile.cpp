// DOS file access: open for reading, close, read into far memory, seek, and
// the size of a file as DOS's search finds it.
#include "system/sysops.h"

enum {
    FIND_ATTRIBUTES = 7,  // normal, read-only, hidden and system files
    DTA_FILE_SIZE = 0x1A  // offset of the 32-bit file size in a search result
};

// A cleared register block with DS:DX at the NUL-terminated `name`.
static void name_call(SysRegs* r, const char* name) {
    uint16_t size = 1;
    while (name[size - 1] != 0) {
        ++size;
    }
    sys_regs_clear(r);
    SysFar path = plat_near(name, size);
    r->ds = path.seg;
    r->dx = path.off;
}

// The result of a read or a seek: `value`, or minus the DOS error code in AX.
static int32_t result_or_error(bool ok, const SysRegs* r, int32_t value) {
    return ok ? value : -(int32_t)r->ax;
}

int16_t sys_file_open(const char* name) {
    SysRegs r;
    name_call(&r, name);
    r.ax = 0x3D00;  // open, read only
    if (!sys_dos_call(&r)) {
        return ERR_OPEN;  // whatever DOS's reason
    }
    return (int16_t)r.ax;
}

int16_t sys_file_close(int16_t handle) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x3E00;
    r.bx = (uint16_t)handle;
    return sys_dos_call(&r) ? (int16_t)RESULT_OK : (int16_t)ERR_RANGE;
}

int32_t sys_file_read(int16_t handle, SysFar buffer, uint16_t count) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x3F00;
    r.bx = (uint16_t)handle;
    r.cx = count;
    r.ds = buffer.seg;
    r.dx = buffer.off;
    bool ok = sys_dos_call(&r);
    return result_or_error(ok, &r, (int32_t)r.ax);
}

int32_t sys_file_seek(int16_t handle, int32_t offset, uint8_t origin) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = (uint16_t)(0x4200 | origin);
    r.bx = (uint16_t)handle;
    r.cx = (uint16_t)((uint32_t)offset >> 16);
    r.dx = (uint16_t)((uint32_t)offset & 0xFFFF);
    bool ok = sys_dos_call(&r);
    return result_or_error(ok, &r, (int32_t)(((uint32_t)r.dx << 16) | r.ax));
}

bool sys_file_find_size(const char* name, uint32_t* size) {
    SysRegs r;
    name_call(&r, name);
    r.ax = 0x4E00;  // find first
    r.cx = FIND_ATTRIBUTES;
    if (!sys_dos_call(&r)) {
        return false;
    }
    sys_regs_clear(&r);
    r.ax = 0x2F00;  // the disk transfer area's address into ES:BX
    plat_int(VEC_DOS, &r);
    uint16_t low = plat_peekw(r.es, (uint16_t)(r.bx + DTA_FILE_SIZE));
    uint16_t high = plat_peekw(r.es, (uint16_t)(r.bx + DTA_FILE_SIZE + 2));
    *size = ((uint32_t)high << 16) | low;
    return true;
}
