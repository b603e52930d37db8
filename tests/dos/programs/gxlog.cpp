// gxlog.exe: the calls that the resident gxtest.exe driver has logged, in
// call order, on one line: the function number of each call in decimal, and for a play
// (function 2) the song number after a colon.
//
//   calls: 0 4 2:1 3 4 2:3 3 4 1
//   lost: 0
//
// "lost" counts the calls that found the log full. Without gxtest.exe on
// interrupt 50h it prints "gxlog: no gxtest driver" and exits 1.
#include "print.h"
#include "system/dos/dosrt.h"

enum { FM_VECTOR = 0x50, FN_PLAY = 2, FN_LOG = 0x7F, SIGNATURE_OFFSET = 2, SIGNATURE_SIZE = 5 };

static const char SIGNATURE[] = "GXDRV";

static bool driver_resident(void) {
    SysRegs r = {};
    r.ax = 0x3500 | FM_VECTOR;  // the vector into ES:BX
    plat_int(0x21, &r);
    for (uint16_t i = 0; i < SIGNATURE_SIZE; ++i) {
        if (plat_peekb(r.es, (uint16_t)(r.bx + SIGNATURE_OFFSET + i)) != (uint8_t)SIGNATURE[i]) {
            return false;
        }
    }
    return true;
}

extern "C" int main(int, char**) {
    SysRegs r = {};
    if (driver_resident()) {
        r.ax = FN_LOG << 8;
        plat_int(FM_VECTOR, &r);
    }
    // Another driver refuses the log function (or gives back something else).
    if (!driver_resident() || (r.flags & FLAG_CARRY) != 0 || r.ax != 0) {
        print("gxlog: no gxtest driver\n");
        return 1;
    }
    print("calls:");
    for (uint16_t i = 0; i < r.cx; ++i) {
        uint16_t call = plat_peekw(r.es, (uint16_t)(r.bx + 2 * i));
        print(" ");
        print_dec(call >> 8);
        if ((call >> 8) == FN_PLAY) {
            print(":");
            print_dec(call & 0xFF);
        }
    }
    print("\n");
    print("lost: ");
    print_dec(r.dx);
    print("\n");
    return 0;
}
