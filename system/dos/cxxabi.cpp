// The few pieces of the C++ run-time that the compiler may ask for in a
// program without exceptions, RTTI or heap.
#include "system/dos/dosrt.h"

extern "C" {
// A call of a pure virtual function: a program error; end at once.
void __cxa_pure_virtual(void) {
    plat_exit(255);
}
}

// A class with a virtual destructor gets a deleting destructor that refers
// to operator delete, even when nothing is ever deleted. There is no heap.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
