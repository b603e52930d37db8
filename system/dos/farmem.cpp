// Far memory on real DOS: byte and word access at segment:offset through
// FS, and the far addresses of the program's own segment.
#include "system/dos/dosrt.h"

uint8_t plat_peekb(uint16_t seg, uint16_t off) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
                 : "=q"(value)
                 : "r"(seg), "r"((uint32_t)off)
                 : "memory");
    return value;
}

uint16_t plat_peekw(uint16_t seg, uint16_t off) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
                 : "=r"(value)
                 : "r"(seg), "r"((uint32_t)off)
                 : "memory");
    return value;
}

void plat_pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%k1)"
                 :
                 : "r"(seg), "r"((uint32_t)off), "q"(value)
                 : "memory");
}

void plat_pokew(uint16_t seg, uint16_t off, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%k1)"
                 :
                 : "r"(seg), "r"((uint32_t)off), "r"(value)
                 : "memory");
}

uint16_t plat_program_segment(void) {
    uint16_t seg;
    asm("movw %%cs, %0" : "=r"(seg));
    return seg;
}

// In the tiny model every object of the program is in its segment already,
// for the call to read or to write.
SysFar plat_near(const void* p, uint16_t /*size*/) {
    return SysFar{(uint16_t)(uintptr_t)p, plat_program_segment()};
}

SysFar plat_near_out(void* p, uint16_t size) {
    return plat_near(p, size);
}
