// The window through SDL2: the screen drawn as a texture at an integer scale,
// the keyboard and the captured mouse (see window_sdl.h).
#include "front/window_sdl.h"

#include "front/screen_pixels.h"

#if WARBLOOM_HAVE_SDL2
#include <SDL.h>
#endif

#include <algorithm>
#include <cstdlib>

namespace front {

#if WARBLOOM_HAVE_SDL2

namespace {

constexpr int kWidth = TextScreen::kWidth;
constexpr int kHeight = TextScreen::kHeight;

TraceEvent key_event(uint8_t byte) {
    TraceEvent e;
    e.kind = TraceEvent::Kind::key;
    e.key = byte;
    return e;
}

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool pc98 = true;
    uint64_t shown_changes = UINT64_MAX;
    bool dirty = true;
    bool left = false, right = false;  // the buttons as the machine has them
    bool have_position = false;
    int last_x = 0, last_y = 0;
    int remainder_x = 0, remainder_y = 0;  // in 1/(the screen's size in the window) of a count
    int move_x = 0, move_y = 0;            // the motion of this look at the window

    // Where the screen stands in the window.
    SDL_Rect view() const {
        int w = kWidth, h = kHeight;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        const int scale = std::min(w / kWidth, h / kHeight);
        SDL_Rect r;
        if (scale >= 1) {
            r.w = kWidth * scale;
            r.h = kHeight * scale;
        } else if (w * kHeight < h * kWidth) {
            r.w = std::max(w, 1);
            r.h = std::max(w * kHeight / kWidth, 1);
        } else {
            r.h = std::max(h, 1);
            r.w = std::max(h * kWidth / kHeight, 1);
        }
        r.x = (w - r.w) / 2;
        r.y = (h - r.h) / 2;
        return r;
    }

    void draw(const TextScreen& screen, const Font& font) {
        const std::vector<uint8_t> rgb = to_rgb(draw_screen(screen, font));
        SDL_UpdateTexture(texture, nullptr, rgb.data(), kWidth * 3);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const SDL_Rect r = view();
        SDL_RenderCopy(renderer, texture, nullptr, &r);
        shown_changes = screen.changes();
        dirty = false;
    }

    // Travel of the pointer in the window, in counts: `extent` window pixels
    // are the screen's `screen` counts, the fractions carried.
    static int counts(int travel, int screen, int extent, int& remainder) {
        const long total = static_cast<long>(travel) * screen + remainder;
        const int whole = static_cast<int>(total / extent);
        remainder = static_cast<int>(total - static_cast<long>(whole) * extent);
        return whole;
    }
};

Window::Window() = default;

Window::~Window() {
    close();
}

bool Window::video_available(std::string& why) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        why = "no display for a window (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no video display for a window (") + SDL_GetError() + ")";
        return false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

bool Window::open(const std::string& title, bool pc98, std::string& error) {
    // Nearest pixels at every scale; relative motion in the device's own units.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    auto impl = std::make_unique<Impl>();
    impl->pc98 = pc98;
    // Twice the machine's size when the desktop has room for it.
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * kWidth + 64 &&
        usable.h >= 2 * kHeight + 96) {
        scale = 2;
    }
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (impl->window != nullptr) {
        impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    }
    if (impl->renderer != nullptr) {
        impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGB24,
                                          SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    }
    if (impl->texture == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        impl_ = std::move(impl);
        close();
        return false;
    }
    SDL_SetWindowMinimumSize(impl->window, kWidth / 2, kHeight / 2);
    SDL_StartTextInput();
    impl_ = std::move(impl);
    return true;
}

bool Window::is_open() const {
    return impl_ != nullptr;
}

void Window::poll(const EventSink& sink) {
    if (!impl_) {
        return;
    }
    Impl& w = *impl_;
    auto emit = [&](const TraceEvent& e) {
        if (sink) {
            sink(e);
        }
    };
    auto buttons = [&](bool left, bool right) {
        if (left != w.left || right != w.right) {
            w.left = left;
            w.right = right;
            TraceEvent e;
            e.kind = TraceEvent::Kind::buttons;
            e.left = left;
            e.right = right;
            emit(e);
        }
    };
    auto release = [&] {
        if (captured_) {
            SDL_SetRelativeMouseMode(SDL_FALSE);
            captured_ = false;
            w.have_position = false;
            buttons(false, false);
        }
    };
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                close_asked_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    release();
                } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    close_asked_ = true;
                } else {
                    w.dirty = true;  // exposed, resized, shown: draw again
                }
                break;
            case SDL_MOUSEMOTION:
                if (captured_) {
                    w.move_x += event.motion.xrel;
                    w.move_y += event.motion.yrel;
                } else {
                    const SDL_Rect r = w.view();
                    if (w.have_position) {
                        w.move_x +=
                            Impl::counts(event.motion.x - w.last_x, kWidth, r.w, w.remainder_x);
                        w.move_y +=
                            Impl::counts(event.motion.y - w.last_y, kHeight, r.h, w.remainder_y);
                    }
                    w.have_position = true;
                    w.last_x = event.motion.x;
                    w.last_y = event.motion.y;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                if (!captured_) {
                    if (down && event.button.button == SDL_BUTTON_LEFT) {
                        captured_ = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
                    }
                    break;  // the capturing click goes nowhere
                }
                if (event.button.button == SDL_BUTTON_LEFT) {
                    buttons(down, w.right);
                } else if (event.button.button == SDL_BUTTON_RIGHT) {
                    buttons(w.left, down);
                }
                break;
            }
            case SDL_TEXTINPUT:
                for (const char* c = event.text.text; *c != '\0'; ++c) {
                    if (*c >= 0x20 && *c <= 0x7E) {
                        emit(key_event(static_cast<uint8_t>(*c)));
                    }
                }
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode k = event.key.keysym.sym;
                const Uint16 mod = event.key.keysym.mod;
                if (k == SDLK_F10 && (mod & KMOD_CTRL) != 0) {
                    release();
                } else if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0) {
                    const bool full =
                        (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    w.dirty = true;
                } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
                    emit(key_event(0x0D));
                } else if (k == SDLK_ESCAPE) {
                    emit(key_event(0x1B));
                } else if (k == SDLK_BACKSPACE) {
                    emit(key_event(0x08));
                } else if (k == SDLK_TAB) {
                    emit(key_event(0x09));
                } else if (k >= SDLK_a && k <= SDLK_z && (mod & KMOD_CTRL) != 0) {
                    emit(key_event(static_cast<uint8_t>(k - SDLK_a + 1)));
                } else {
                    struct Cursor {
                        SDL_Keycode key;
                        uint8_t pc98, pc_scan;
                    };
                    static constexpr Cursor kCursors[] = {
                        {SDLK_UP, 0x0B, 0x48},
                        {SDLK_DOWN, 0x0A, 0x50},
                        {SDLK_RIGHT, 0x0C, 0x4D},
                        {SDLK_LEFT, 0x08, 0x4B},
                    };
                    for (const Cursor& c : kCursors) {
                        if (c.key == k) {
                            if (w.pc98) {
                                emit(key_event(c.pc98));
                            } else {
                                emit(key_event(0x00));
                                emit(key_event(c.pc_scan));
                            }
                        }
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    if (w.move_x != 0 || w.move_y != 0) {
        TraceEvent e;
        e.kind = TraceEvent::Kind::move;
        e.dx = std::clamp(w.move_x, -32768, 32767);
        e.dy = std::clamp(w.move_y, -32768, 32767);
        w.move_x = w.move_y = 0;
        emit(e);
    }
}

void Window::show(const TextScreen& screen, const Font& font) {
    if (!impl_ || (!impl_->dirty && impl_->shown_changes == screen.changes())) {
        return;
    }
    impl_->draw(screen, font);
    SDL_RenderPresent(impl_->renderer);
}

bool Window::picture(const TextScreen& screen, const Font& font, std::vector<uint8_t>& rgb) {
    if (!impl_) {
        return false;
    }
    Impl& w = *impl_;
    w.draw(screen, font);
    const SDL_Rect r = w.view();
    const int scale = r.w / kWidth;
    bool ok = false;
    if (scale >= 1 && r.w == kWidth * scale) {
        std::vector<uint8_t> shown(static_cast<size_t>(r.w) * r.h * 3);
        if (SDL_RenderReadPixels(w.renderer, &r, SDL_PIXELFORMAT_RGB24, shown.data(), r.w * 3) ==
            0) {
            rgb.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const size_t from = (static_cast<size_t>(y * scale) * r.w + x * scale) * 3;
                    std::copy_n(shown.begin() + static_cast<long>(from), 3,
                                rgb.begin() + (static_cast<long>(y) * kWidth + x) * 3);
                }
            }
            ok = true;
        }
    }
    SDL_RenderPresent(w.renderer);
    return ok;
}

void Window::close() {
    if (!impl_) {
        return;
    }
    if (captured_) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        captured_ = false;
    }
    SDL_StopTextInput();
    if (impl_->texture != nullptr) {
        SDL_DestroyTexture(impl_->texture);
    }
    if (impl_->renderer != nullptr) {
        SDL_DestroyRenderer(impl_->renderer);
    }
    if (impl_->window != nullptr) {
        SDL_DestroyWindow(impl_->window);
    }
    impl_.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

#else  // no SDL2

struct Window::Impl {};

Window::Window() = default;
Window::~Window() = default;

bool Window::video_available(std::string& why) {
    why = "built without SDL2: no window";
    return false;
}

bool Window::open(const std::string&, bool, std::string& error) {
    error = "built without SDL2: no window";
    return false;
}

bool Window::is_open() const {
    return false;
}

void Window::poll(const EventSink&) {}

void Window::show(const TextScreen&, const Font&) {}

bool Window::picture(const TextScreen&, const Font&, std::vector<uint8_t>&) {
    return false;
}

void Window::close() {}

#endif

}  // namespace front
