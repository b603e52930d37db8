// SDL2 loaded on first use and its functions looked up (see sdl_library.h).
#include "front/sdl_library.h"

#include <dlfcn.h>

#include <type_traits>

#include "front/report.h"

namespace front {
namespace {

constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

struct Loaded {
    SdlLibrary functions;
    bool ok = false;
    std::string why;
};

Loaded load() {
    Loaded loaded;
    void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        // The loader's reason names the files it tried: the user's paths, escaped.
        loaded.why = std::string("cannot load ") + kLibraryName + ": " +
                     (error != nullptr ? printable(error) : "not found");
        return loaded;
    }
    // Every function, or none: a library that lacks one is not used at all.
    const char* missing = nullptr;
    auto look_up = [&](auto& pointer, const char* symbol) {
        void* found = ::dlsym(handle, symbol);
        if (found == nullptr && missing == nullptr) {
            missing = symbol;
        }
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(found);
    };
#define WARBLOOM_SDL_LOOK_UP(name) look_up(loaded.functions.name, "SDL_" #name);
    WARBLOOM_SDL_FUNCTIONS(WARBLOOM_SDL_LOOK_UP)
#undef WARBLOOM_SDL_LOOK_UP
    if (missing != nullptr) {
        loaded.why = std::string(kLibraryName) + " has no " + missing;
        loaded.functions = SdlLibrary{};
        ::dlclose(handle);
        return loaded;
    }
    // Kept open: SDL's threads and handlers live as long as the process.
    loaded.ok = true;
    return loaded;
}

}  // namespace

const SdlLibrary* sdl_library(std::string& why) {
    static const Loaded loaded = load();  // once, whichever thread comes first
    if (!loaded.ok) {
        why = loaded.why;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace front
