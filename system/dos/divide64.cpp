// The 64-bit division helpers that the compiler calls for "/" and "%" on
// 64-bit operands (the names of its support library). They must not divide
// 64-bit numbers themselves.
#include "system/dos/dosrt.h"

namespace {

uint64_t divide(uint64_t n, uint64_t d, uint64_t* rem) {
    if (d == 0)
        asm volatile("int $0" ::: "memory");  // as the hardware: divide error
    if ((d >> 32) == 0) {
        // A 32-bit divisor: two 32-bit DIVs, the high half first.
        uint32_t dd = (uint32_t)d;
        uint32_t hi = (uint32_t)(n >> 32);
        uint32_t lo = (uint32_t)n;
        uint32_t q_hi, q_lo, r;
        asm("divl %4" : "=a"(q_hi), "=d"(r) : "a"(hi), "d"(0u), "rm"(dd));
        asm("divl %4" : "=a"(q_lo), "=d"(r) : "a"(lo), "d"(r), "rm"(dd));
        if (rem)
            *rem = r;
        return ((uint64_t)q_hi << 32) | q_lo;
    }
    // A divisor of 2^32 or more: shift and subtract.
    uint64_t q = 0;
    uint64_t r = 0;
    for (int i = 63; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= (uint64_t)1 << i;
        }
    }
    if (rem)
        *rem = r;
    return q;
}

uint64_t magnitude(int64_t v) {
    return v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t n, uint64_t d) {
    return divide(n, d, nullptr);
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    divide(n, d, &r);
    return r;
}

uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* r) {
    return divide(n, d, r);
}

int64_t __divdi3(int64_t a, int64_t b) {
    uint64_t q = divide(magnitude(a), magnitude(b), nullptr);
    return (a < 0) != (b < 0) ? (int64_t)(0 - q) : (int64_t)q;
}

int64_t __moddi3(int64_t a, int64_t b) {
    uint64_t r;
    divide(magnitude(a), magnitude(b), &r);
    return a < 0 ? (int64_t)(0 - r) : (int64_t)r;
}

int64_t __divmoddi4(int64_t a, int64_t b, int64_t* rem) {
    uint64_t r;
    uint64_t q = divide(magnitude(a), magnitude(b), &r);
    *rem = a < 0 ? (int64_t)(0 - r) : (int64_t)r;
    return (a < 0) != (b < 0) ? (int64_t)(0 - q) : (int64_t)q;
}

}  // extern "C"
