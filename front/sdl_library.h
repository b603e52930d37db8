// SDL2, loaded when it is first wanted: the program does not link it, so that
// a run that opens no window and no sound device never pays for loading it and
// the many libraries under it. The first call loads "libSDL2-2.0.so.0" and
// looks up every SDL function the window and the sound device use, into one
// table; the callers call SDL through that table. Only built with SDL2's
// headers (WARBLOOM_HAVE_SDL2).
#pragma once

#include <SDL.h>

#include <string>

namespace front {

// The SDL functions used, each as X(name) for SDL_name.
#define WARBLOOM_SDL_FUNCTIONS(X) \
    X(GetError)                   \
    X(InitSubSystem)              \
    X(QuitSubSystem)              \
    X(SetHint)                    \
    X(SetHintWithPriority)        \
    X(ResetHint)                  \
    X(OpenAudioDevice)            \
    X(CloseAudioDevice)           \
    X(PauseAudioDevice)           \
    X(GetCurrentAudioDriver)      \
    X(GetAudioDeviceStatus)       \
    X(GetDisplayUsableBounds)     \
    X(GetDisplayBounds)           \
    X(GetWindowDisplayIndex)      \
    X(GetCurrentVideoDriver)      \
    X(CreateWindow)               \
    X(DestroyWindow)              \
    X(SetWindowMinimumSize)       \
    X(GetWindowFlags)             \
    X(SetWindowFullscreen)        \
    X(SetWindowTitle)             \
    X(SetWindowBordered)          \
    X(SetWindowPosition)          \
    X(GetWindowPosition)          \
    X(SetWindowSize)              \
    X(GetWindowSize)              \
    X(CreateRenderer)             \
    X(DestroyRenderer)            \
    X(GetRendererOutputSize)      \
    X(SetRenderDrawColor)         \
    X(RenderClear)                \
    X(RenderCopy)                 \
    X(RenderPresent)              \
    X(RenderReadPixels)           \
    X(CreateTexture)              \
    X(DestroyTexture)             \
    X(UpdateTexture)              \
    X(StartTextInput)             \
    X(StopTextInput)              \
    X(SetRelativeMouseMode)       \
    X(WaitEventTimeout)           \
    X(PollEvent)                  \
    X(PushEvent)                  \
    X(strdup)                     \
    X(free)

struct SdlLibrary {
#define WARBLOOM_SDL_POINTER(name) decltype(&SDL_##name) name = nullptr;
    WARBLOOM_SDL_FUNCTIONS(WARBLOOM_SDL_POINTER)
#undef WARBLOOM_SDL_POINTER
};

// The library, loaded on the first call (from any thread; the load happens
// once) and kept for the life of the process. Null when it cannot be loaded or
// lacks one of the functions, with `why` (one line, naming the library); every
// later call gives the same answer.
const SdlLibrary* sdl_library(std::string& why);

}  // namespace front
