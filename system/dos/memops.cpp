// The memory functions the compiler calls for block copies, fills and
// compares. String instructions in inline assembly: the optimiser cannot
// turn them back into calls of the functions they implement. They use
// DS:SI and ES:DI with the 16-bit counter; ES = DS and DF = 0 throughout
// the program, and sizes are below 64 KiB.
#include "system/dos/dosrt.h"

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    uintptr_t d = (uintptr_t)dst;
    uintptr_t s = (uintptr_t)src;
    if (d <= s || d >= s + n)
        return memcpy(dst, src, n);
    // Overlap with the destination above the source: copy from the end.
    d += n - 1;
    s += n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dst;
}

void* memset(void* dst, int c, size_t n) {
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    if (n == 0)
        return 0;
    const uint8_t* p = (const uint8_t*)a;
    const uint8_t* q = (const uint8_t*)b;
    bool equal;
    // Stops after the first pair that differs, with SI and DI past it.
    asm volatile("repe cmpsb" : "+S"(p), "+D"(q), "+c"(n), "=@ccz"(equal) : : "memory");
    if (equal)
        return 0;
    return p[-1] < q[-1] ? -1 : 1;
}

}  // extern "C"
