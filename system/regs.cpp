// Register blocks for the DOS and BIOS calls of the sys_ operations, and
// the calls of DOS and of the FM driver with their carry as the result.
#include "system/sysops.h"

void sys_regs_clear(SysRegs* r) {
    r->ax = r->bx = r->cx = r->dx = 0;
    r->si = r->di = r->bp = 0;
    r->flags = 0;
    r->ds = r->es = plat_program_segment();
}

bool sys_dos_call(SysRegs* r) {
    plat_int(VEC_DOS, r);
    return (r->flags & FLAG_CARRY) == 0;
}

bool sys_fm_driver_call(SysRegs* r) {
    plat_int(VEC_FM_DRIVER, r);
    return (r->flags & FLAG_CARRY) == 0;
}
