// Standard output in text mode on real DOS: handle 1 through interrupt
// 21h, AH = 40h, every LF written as CR LF.
#include "system/dos/dosrt.h"

namespace {

void write_stdout(const char* bytes, uint32_t count) {
    if (count == 0)
        return;
    uint32_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"((uint32_t)1), "c"(count), "d"((uint32_t)(uintptr_t)bytes)
                 : "memory", "cc");
}

}  // namespace

void plat_stdout_write(const char* text) {
    const char* run = text;
    for (const char* p = text;; ++p) {
        if (*p != '\n' && *p != 0)
            continue;
        write_stdout(run, (uint32_t)(p - run));
        if (*p == 0)
            return;
        write_stdout("\r\n", 2);
        run = p + 1;
    }
}
