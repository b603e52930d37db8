// libdisk_unbuffered.so, preloaded into the program by latency_bench.py
// (LD_PRELOAD): the file that SDL's disk sound driver writes
// (SDL_DISKAUDIOFILE) is opened unbuffered, so that every buffer the device
// takes from its queue reaches the file in one write, at the moment it is
// taken, and not four buffers at a time through the C library's buffer.
// Every other file is opened as it would be.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFunction = FILE* (*)(const char*, const char*);

// The C library's own function of that name.
OpenFunction next_open(const char* name) {
    return reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
}

FILE* unbuffered_if_disk(FILE* file, const char* path) {
    const char* disk = std::getenv("SDL_DISKAUDIOFILE");
    if (file != nullptr && path != nullptr && disk != nullptr && std::strcmp(path, disk) == 0) {
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
    return file;
}

}  // namespace

// SDL opens its file with one of these two, as its build chose.
extern "C" FILE* fopen(const char* __restrict path, const char* __restrict mode) {
    static const OpenFunction open = next_open("fopen");
    return unbuffered_if_disk(open(path, mode), path);
}

extern "C" FILE* fopen64(const char* __restrict path, const char* __restrict mode) {
    static const OpenFunction open = next_open("fopen64");
    return unbuffered_if_disk(open(path, mode), path);
}
