// DOS memory blocks: interrupt 21h functions 48h and 49h.
#include "system/platform.h"

uint16_t sys_dos_alloc(uint16_t paras, uint16_t* largest) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x4800;
    r.bx = paras;
    sys_int(VEC_DOS, &r);
    if ((r.flags & FLAG_CARRY) != 0) {
        if (largest != nullptr) {
            *largest = r.bx;  // the largest free block, in paragraphs
        }
        return 0;
    }
    return r.ax;
}

int16_t sys_dos_free(uint16_t seg) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = 0x4900;
    r.es = seg;
    sys_int(VEC_DOS, &r);
    return (r.flags & FLAG_CARRY) != 0 ? (int16_t) - (int16_t)r.ax : (int16_t)RESULT_OK;
}
