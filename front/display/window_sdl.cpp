// The window through SDL2: the screen drawn as a texture at an integer scale,
// the keyboard and the captured mouse (see window_sdl.h).
#include "front/display/window_sdl.h"

#include "front/display/screen_pixels.h"
#include "front/input/machine_input.h"

#if WARBLOOM_HAVE_SDL2
#include "front/sdl_library.h"
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace front {

#if WARBLOOM_HAVE_SDL2

namespace {

constexpr int kWidth = TextScreen::kWidth;
constexpr int kHeight = TextScreen::kHeight;

}  // namespace

struct Window::Impl {
    const SdlLibrary* sdl = nullptr;  // SDL's functions, loaded before the thread starts

    // The window's thread's own.
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool pc98 = true;
    TextScreen drawn;  // the screen to show, copied from the machine's side
    const Font* font = nullptr;
    uint64_t shown_changes = UINT64_MAX;
    bool dirty = true;
    bool captured = false;
    bool left = false, right = false;  // the buttons as the machine has them
    bool have_position = false;
    int last_x = 0, last_y = 0;
    int remainder_x = 0, remainder_y = 0;  // in 1/(the screen's size in the window) of a count
    int move_x = 0, move_y = 0;            // the motion not yet handed over

    // Between the threads, under `lock`.
    std::mutex lock;
    std::condition_variable answered;
    std::vector<TraceEvent> events;  // for the machine's side to take
    TextScreen handed;               // the machine's latest screen
    const Font* handed_font = nullptr;
    uint64_t handed_changes = UINT64_MAX;  // what `handed` holds
    bool new_screen = false;
    bool picture_asked = false, picture_done = false, picture_ok = false;
    std::vector<uint8_t> picture;
    bool quit = false;
    bool started = false, opened = false;
    std::string error;
    std::atomic<bool> close_asked{false};
    std::atomic<bool> has_mouse{false};

    std::thread thread;

    // The thread: the window opened, then looked at and drawn until it is
    // closed.
    void run(const std::string& title);
    bool create(const std::string& title, std::string& why);
    void destroy();
    void handle(const SDL_Event& event);
    void emit(const TraceEvent& e);
    void flush_motion();
    void buttons(bool l, bool r);
    void release();
    bool read_back(std::vector<uint8_t>& rgb);

    // Where the screen stands in the window.
    SDL_Rect view() const {
        int w = kWidth, h = kHeight;
        sdl->GetRendererOutputSize(renderer, &w, &h);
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

    void draw() {
        if (font == nullptr) {
            return;
        }
        const std::vector<uint8_t> rgb = to_rgb(draw_screen(drawn, *font));
        sdl->UpdateTexture(texture, nullptr, rgb.data(), kWidth * 3);
        sdl->SetRenderDrawColor(renderer, 0, 0, 0, 255);
        sdl->RenderClear(renderer);
        const SDL_Rect r = view();
        sdl->RenderCopy(renderer, texture, nullptr, &r);
        shown_changes = drawn.changes();
        dirty = false;
    }

    // How long the thread waits for an event before it looks for a new
    // screen: well within a displayed frame.
    static constexpr int kLookMs = 4;
};

bool Window::Impl::create(const std::string& title, std::string& why) {
    // Nearest pixels at every scale; relative motion in the device's own units.
    sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    sdl->SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING, "0");
    sdl->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("cannot open a window: ") + sdl->GetError();
        return false;
    }
    // Twice the machine's size when the desktop has room for it.
    int scale = 1;
    SDL_Rect usable;
    if (sdl->GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * kWidth + 64 &&
        usable.h >= 2 * kHeight + 96) {
        scale = 2;
    }
    window = sdl->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window != nullptr) {
        renderer = sdl->CreateRenderer(window, -1, 0);
    }
    if (renderer != nullptr) {
        texture = sdl->CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     kWidth, kHeight);
    }
    if (texture == nullptr) {
        why = std::string("cannot open a window: ") + sdl->GetError();
        destroy();
        return false;
    }
    sdl->SetWindowMinimumSize(window, kWidth / 2, kHeight / 2);
    sdl->StartTextInput();
    // A first picture (the empty screen) while nothing waits for it: the
    // renderer's first present costs the most.
    sdl->SetRenderDrawColor(renderer, 0, 0, 0, 255);
    sdl->RenderClear(renderer);
    sdl->RenderPresent(renderer);
    return true;
}

void Window::Impl::destroy() {
    release();
    if (window != nullptr) {
        sdl->StopTextInput();
    }
    if (texture != nullptr) {
        sdl->DestroyTexture(texture);
        texture = nullptr;
    }
    if (renderer != nullptr) {
        sdl->DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr) {
        sdl->DestroyWindow(window);
        window = nullptr;
    }
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::Impl::emit(const TraceEvent& e) {
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(e);
}

// The motion gathered so far, as one move: added to a move the machine's
// side has not taken yet when nothing came between them.
void Window::Impl::flush_motion() {
    if (move_x == 0 && move_y == 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock);
    if (!events.empty() && events.back().kind == TraceEvent::Kind::move) {
        events.back() = TraceEvent::moved(events.back().dx + move_x, events.back().dy + move_y);
    } else {
        events.push_back(TraceEvent::moved(move_x, move_y));
    }
    move_x = move_y = 0;
}

void Window::Impl::buttons(bool l, bool r) {
    if (l != left || r != right) {
        flush_motion();  // the motion before the change comes before it
        left = l;
        right = r;
        emit(TraceEvent::buttons_held(l, r));
    }
}

void Window::Impl::release() {
    if (captured) {
        sdl->SetRelativeMouseMode(SDL_FALSE);
        captured = false;
        has_mouse = false;
        have_position = false;
        buttons(false, false);
    }
}

void Window::Impl::handle(const SDL_Event& event) {
    auto key = [this](uint8_t byte) {
        flush_motion();
        emit(TraceEvent::typed(byte));
    };
    auto named = [this, &key](NamedKey k) {
        for (uint8_t byte : key_bytes(k, pc98)) {
            key(byte);
        }
    };
    switch (event.type) {
        case SDL_QUIT:
            close_asked = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                release();
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                close_asked = true;
            } else {
                dirty = true;  // exposed, resized, shown: draw again
            }
            break;
        case SDL_MOUSEMOTION:
            if (captured) {
                move_x += event.motion.xrel;
                move_y += event.motion.yrel;
            } else {
                const SDL_Rect r = view();
                if (have_position) {
                    move_x += pointer_counts(event.motion.x - last_x, kScreenCountsAcross,
                                             static_cast<unsigned>(r.w), remainder_x);
                    move_y += pointer_counts(event.motion.y - last_y, kScreenCountsDown,
                                             static_cast<unsigned>(r.h), remainder_y);
                }
                have_position = true;
                last_x = event.motion.x;
                last_y = event.motion.y;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (!captured) {
                if (down && event.button.button == SDL_BUTTON_LEFT) {
                    captured = sdl->SetRelativeMouseMode(SDL_TRUE) == 0;
                    has_mouse = captured;
                }
                break;  // the capturing click goes nowhere
            }
            if (event.button.button == SDL_BUTTON_LEFT) {
                buttons(down, right);
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                buttons(left, down);
            }
            break;
        }
        case SDL_TEXTINPUT:
            for (const char* c = event.text.text; *c != '\0'; ++c) {
                if (*c >= 0x20 && *c <= 0x7E) {
                    key(static_cast<uint8_t>(*c));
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
                    (sdl->GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                sdl->SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                dirty = true;
            } else if (k >= SDLK_a && k <= SDLK_z && (mod & KMOD_CTRL) != 0) {
                key(control_code(static_cast<char>(k)));
            } else {
                // The window's names of the keys that are no character.
                struct Named {
                    SDL_Keycode sdl;
                    NamedKey key;
                };
                static constexpr Named kNamed[] = {
                    {SDLK_RETURN, NamedKey::enter},  {SDLK_KP_ENTER, NamedKey::enter},
                    {SDLK_ESCAPE, NamedKey::escape}, {SDLK_BACKSPACE, NamedKey::backspace},
                    {SDLK_TAB, NamedKey::tab},       {SDLK_UP, NamedKey::up},
                    {SDLK_DOWN, NamedKey::down},     {SDLK_RIGHT, NamedKey::right},
                    {SDLK_LEFT, NamedKey::left},
                };
                for (const Named& n : kNamed) {
                    if (n.sdl == k) {
                        named(n.key);
                    }
                }
            }
            break;
        }
        default:
            break;
    }
}

// The picture as the window shows it, at the screen's own 640 x 400.
bool Window::Impl::read_back(std::vector<uint8_t>& rgb) {
    const SDL_Rect r = view();
    const int scale = r.w / kWidth;
    if (scale < 1 || r.w != kWidth * scale) {
        return false;
    }
    std::vector<uint8_t> shown(static_cast<size_t>(r.w) * r.h * 3);
    if (sdl->RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGB24, shown.data(), r.w * 3) != 0) {
        return false;
    }
    rgb.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t from = (static_cast<size_t>(y * scale) * r.w + x * scale) * 3;
            std::copy_n(shown.begin() + static_cast<long>(from), 3,
                        rgb.begin() + (static_cast<long>(y) * kWidth + x) * 3);
        }
    }
    return true;
}

void Window::Impl::run(const std::string& title) {
    std::string why;
    const bool ok = create(title, why);
    {
        std::lock_guard<std::mutex> hold(lock);
        started = true;
        opened = ok;
        error = why;
    }
    answered.notify_all();
    if (!ok) {
        return;
    }
    for (;;) {
        SDL_Event event;
        if (sdl->WaitEventTimeout(&event, kLookMs) != 0) {
            do {
                handle(event);
            } while (sdl->PollEvent(&event) != 0);
        }
        flush_motion();
        bool picture_now = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (quit) {
                break;
            }
            if (new_screen) {
                drawn.copy_shown(handed);
                font = handed_font;
                new_screen = false;
            }
            picture_now = picture_asked && !picture_done;
        }
        if (picture_now) {
            draw();
            std::vector<uint8_t> rgb;
            const bool read = read_back(rgb);
            sdl->RenderPresent(renderer);
            {
                std::lock_guard<std::mutex> hold(lock);
                picture = std::move(rgb);
                picture_ok = read;
                picture_done = true;
            }
            answered.notify_all();
        } else if (dirty || shown_changes != drawn.changes()) {
            draw();
            sdl->RenderPresent(renderer);
        }
    }
    destroy();
}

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
    std::string cannot_load;
    const SdlLibrary* sdl = sdl_library(cannot_load);
    if (sdl == nullptr) {
        why = "no video display for a window (" + cannot_load + ")";
        return false;
    }
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no video display for a window (") + sdl->GetError() + ")";
        return false;
    }
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

bool Window::open(const std::string& title, bool pc98, std::string& error) {
    close();
    std::string why;
    const SdlLibrary* sdl = sdl_library(why);
    if (sdl == nullptr) {
        error = "cannot open a window: " + why;
        return false;
    }
    auto impl = std::make_unique<Impl>();
    impl->sdl = sdl;
    impl->pc98 = pc98;
    Impl* w = impl.get();
    w->thread = std::thread([w, title] { w->run(title); });
    bool opened;
    {
        std::unique_lock<std::mutex> hold(w->lock);
        w->answered.wait(hold, [w] { return w->started; });
        opened = w->opened;
        error = w->error;
    }
    if (!opened) {
        w->thread.join();
        return false;
    }
    impl_ = std::move(impl);
    return true;
}

bool Window::is_open() const {
    return impl_ != nullptr;
}

bool Window::close_asked() const {
    return impl_ && impl_->close_asked;
}

bool Window::captured() const {
    return impl_ && impl_->has_mouse;
}

void Window::poll(const EventSink& sink) {
    if (!impl_) {
        return;
    }
    std::vector<TraceEvent> taken;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        taken.swap(impl_->events);
    }
    if (sink) {
        for (const TraceEvent& e : taken) {
            sink(e);
        }
    }
}

void Window::show(const TextScreen& screen, const Font& font) {
    if (!impl_) {
        return;
    }
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->handed_changes != screen.changes() || impl_->handed_font != &font) {
        impl_->handed.copy_shown(screen);
        impl_->handed_font = &font;
        impl_->handed_changes = screen.changes();
        impl_->new_screen = true;
    }
}

bool Window::picture(const TextScreen& screen, const Font& font, std::vector<uint8_t>& rgb) {
    if (!impl_) {
        return false;
    }
    Impl& w = *impl_;
    std::unique_lock<std::mutex> hold(w.lock);
    w.handed.copy_shown(screen);
    w.handed_font = &font;
    w.handed_changes = screen.changes();
    w.new_screen = true;
    w.picture_asked = true;
    w.picture_done = false;
    w.answered.wait(hold, [&w] { return w.picture_done; });
    w.picture_asked = false;
    if (!w.picture_ok) {
        return false;
    }
    rgb = std::move(w.picture);
    return true;
}

void Window::close() {
    if (!impl_) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->quit = true;
    }
    impl_->thread.join();
    impl_.reset();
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

bool Window::close_asked() const {
    return false;
}

bool Window::captured() const {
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
