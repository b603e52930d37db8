// The way out of the DOS program, as a C library's exit takes it: the
// functions registered to run at exit, newest first (static destructors
// among them), then the program ends with its code through interrupt 21h,
// AH = 4Ch. Standard output is not buffered, so nothing is left to flush.
#include "system/dos/dosrt.h"

extern "C" {
// From tiny.ld.
extern void (*__fini_array_start[])(void);
extern void (*__fini_array_end[])(void);
}

namespace {

enum { AT_EXIT_SLOTS = 8 };

struct AtExit {
    void (*with_arg)(void*);  // __cxa_atexit: called with `arg`
    void* arg;
    void (*plain)(void);  // dos_atexit
};

AtExit at_exit[AT_EXIT_SLOTS];
int at_exit_count;

int add_at_exit(const AtExit& entry) {
    if (at_exit_count == AT_EXIT_SLOTS)
        return -1;
    at_exit[at_exit_count++] = entry;
    return 0;
}

}  // namespace

extern "C" {
void* __dso_handle = nullptr;

// Registers the destructor of a static object. The compiler passes the
// arguments on the stack.
DOS_CDECL int __cxa_atexit(void (*fn)(void*), void* arg, void* /*dso*/) {
    return add_at_exit(AtExit{fn, arg, nullptr});
}

int dos_atexit(void (*fn)(void)) {
    return add_at_exit(AtExit{nullptr, nullptr, fn});
}
}

void plat_exit(int code) {
    // An exit function that exits again continues with the ones before it.
    while (at_exit_count > 0) {
        const AtExit entry = at_exit[--at_exit_count];
        if (entry.plain) {
            entry.plain();
        } else {
            entry.with_arg(entry.arg);
        }
    }
    for (auto dtor = __fini_array_end; dtor != __fini_array_start;)
        (*--dtor)();
    uint32_t ax = 0x4C00u | (uint8_t)code;
    asm volatile("int $0x21" : : "a"(ax) : "memory");
    __builtin_unreachable();
}
