// The window through SDL2: the screen and the strip under it drawn as a
// texture at an integer scale, the keyboard and the captured mouse, the title,
// full screen, dropped files and the volume keys (see window_sdl.h).
#include "front/display/window_sdl.h"

#include "front/display/screen_pixels.h"
#include "front/input/machine_input.h"
#include "front/report.h"

#if WARBLOOM_HAVE_SDL2
#include "front/sdl_library.h"
#endif

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace front {

#if WARBLOOM_HAVE_SDL2

namespace {

constexpr int kWidth = TextScreen::kWidth;
constexpr int kHeight = TextScreen::kHeight;

// The next code point of UTF-8 text, taken from its start; U+FFFD for a
// byte of no valid sequence.
char32_t take_code_point(std::string_view& text) {
    const auto b = static_cast<uint8_t>(text[0]);
    const size_t n = b < 0x80             ? 1
                     : (b & 0xE0) == 0xC0 ? 2
                     : (b & 0xF0) == 0xE0 ? 3
                     : (b & 0xF8) == 0xF0 ? 4
                                          : 0;
    if (n == 0 || text.size() < n) {
        text.remove_prefix(1);
        return U'\uFFFD';
    }
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        const auto t = static_cast<uint8_t>(text[i]);
        if ((t & 0xC0) != 0x80) {
            text.remove_prefix(1);
            return U'\uFFFD';
        }
        c = c << 6 | (t & 0x3Fu);
    }
    text.remove_prefix(n);
    return c;
}

// A line of the strip under the screen: `text` in the font's glyphs, from
// the left, at pixel row `top` of the window's RGB picture, in `colour` on
// black. A glyph of 8 pixels takes a cell, one of 16 two; a text longer than
// the 80 cells ends in an ellipsis where it is cut.
void draw_line(std::vector<uint8_t>& rgb, int top, std::string_view text, Rgb colour,
               const Font& font) {
    std::vector<const Glyph*> glyphs;
    int cells = 0;
    const Glyph* ellipsis = font.find(U'\u2026');
    while (!text.empty()) {
        const char32_t c = take_code_point(text);
        const Glyph* g = font.find(c);
        if (g == nullptr || g->width == 0) {
            g = font.find(U'\uFFFD');
        }
        if (g == nullptr || g->width == 0) {
            continue;
        }
        glyphs.push_back(g);
        cells += g->width / TextScreen::kCellWidth;
    }
    if (cells > TextScreen::kColumns) {
        while (!glyphs.empty() && cells > TextScreen::kColumns - 1) {
            cells -= glyphs.back()->width / TextScreen::kCellWidth;
            glyphs.pop_back();
        }
        if (ellipsis != nullptr && ellipsis->width == TextScreen::kCellWidth) {
            glyphs.push_back(ellipsis);
        }
    }
    int left = 0;
    for (const Glyph* g : glyphs) {
        for (int y = 0; y < TextScreen::kCellHeight; ++y) {
            for (int x = 0; x < g->width; ++x) {
                if (g->pixel(x, y)) {
                    uint8_t* p = &rgb[(static_cast<size_t>(top + y) * kWidth + left + x) * 3];
                    p[0] = colour.r;
                    p[1] = colour.g;
                    p[2] = colour.b;
                }
            }
        }
        left += g->width;
    }
}

// Whether a window manager runs on the X display (EWMH's check window on
// the root): without one, no one acts on SDL's request for the desktop's
// full screen, and the window covers the display itself. libX11 is the one
// SDL's video has loaded; without it, the desktop's full screen is asked.
bool x11_window_manager() {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) {
        return true;
    }
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using DefaultRootWindow = unsigned long (*)(void*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using GetWindowProperty =
        int (*)(void*, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long*,
                int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    const auto open = reinterpret_cast<OpenDisplay>(::dlsym(x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay>(::dlsym(x11, "XCloseDisplay"));
    const auto root_of = reinterpret_cast<DefaultRootWindow>(::dlsym(x11, "XDefaultRootWindow"));
    const auto intern = reinterpret_cast<InternAtom>(::dlsym(x11, "XInternAtom"));
    const auto property = reinterpret_cast<GetWindowProperty>(::dlsym(x11, "XGetWindowProperty"));
    const auto free = reinterpret_cast<Free>(::dlsym(x11, "XFree"));
    bool found = true;
    void* display = nullptr;
    if (open != nullptr && close != nullptr && root_of != nullptr && intern != nullptr &&
        property != nullptr && free != nullptr && (display = open(nullptr)) != nullptr) {
        constexpr unsigned long kWindowType = 33;  // XA_WINDOW
        const unsigned long check = intern(display, "_NET_SUPPORTING_WM_CHECK", 0);
        unsigned long type = 0, items = 0, after = 0;
        int format = 0;
        unsigned char* data = nullptr;
        const int status = property(display, root_of(display), check, 0, 1, 0, kWindowType, &type,
                                    &format, &items, &after, &data);
        found = status == 0 && type == kWindowType && items == 1;
        if (data != nullptr) {
            free(data);
        }
        close(display);
    }
    ::dlclose(x11);
    return found;
}

// Whether a dropped file is one the program plays: a song, effect or FM
// file by its name's ending, whatever its case.
bool playable(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return end == ".bgm" || end == ".efs" || end == ".gxp";
}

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
    std::string shown_title;
    std::string strip[2];  // the lines under the screen as drawn
    std::chrono::steady_clock::time_point notice_until;
    bool covering = false;  // full screen as a borderless window over the display
    SDL_Rect windowed{};    // where the window was before it covered the display
    std::string test_drop;  // WARBLOOM_TEST_DROP

    // Between the threads, under `lock`.
    std::mutex lock;
    std::condition_variable answered;
    std::vector<TraceEvent> events;  // for the machine's side to take
    // Readable while `events` has some the machine's side has not taken:
    // its real-time wait wakes on it (front/input/input.h).
    int ready_fd = -1;
    bool ready = false;  // ready_fd holds a count
    TextScreen handed;   // the machine's latest screen
    const Font* handed_font = nullptr;
    uint64_t handed_changes = UINT64_MAX;  // what `handed` holds
    bool new_screen = false;
    bool picture_asked = false, picture_done = false, picture_ok = false;
    std::vector<uint8_t> picture;
    std::string title;  // the title's first part
    bool ended = false;
    std::string status[2];
    std::string notice;
    bool notice_new = false;
    std::string dropped;
    bool quit = false;
    bool started = false, opened = false;
    std::string error;
    std::atomic<bool> close_asked{false};
    std::atomic<bool> has_mouse{false};
    std::atomic<uint64_t> keys{0};
    std::atomic<uint64_t> closes{0};
    std::atomic<int> volume_steps{0};

    std::thread thread;

    // The thread: the window opened, then looked at and drawn until it is
    // closed.
    void run();
    bool create(std::string& why);
    void destroy();
    void handle(const SDL_Event& event);
    void emit(const TraceEvent& e);
    void events_ready();
    void flush_motion();
    void buttons(bool l, bool r);
    void release();
    bool read_back(std::vector<uint8_t>& rgb);
    void toggle_full_screen();
    void update_title();
    void update_strip(const std::string (&wanted)[2]);
    void dropped_file(char* file);

    // Where the window's picture (the screen and the strip) stands in it.
    SDL_Rect view() const {
        int w = kWidth, h = kCanvasHeight;
        sdl->GetRendererOutputSize(renderer, &w, &h);
        const int scale = std::min(w / kWidth, h / kCanvasHeight);
        SDL_Rect r;
        if (scale >= 1) {
            r.w = kWidth * scale;
            r.h = kCanvasHeight * scale;
        } else if (w * kCanvasHeight < h * kWidth) {
            r.w = std::max(w, 1);
            r.h = std::max(w * kCanvasHeight / kWidth, 1);
        } else {
            r.h = std::max(h, 1);
            r.w = std::max(h * kWidth / kCanvasHeight, 1);
        }
        r.x = (w - r.w) / 2;
        r.y = (h - r.h) / 2;
        return r;
    }
    // Where the screen stands: the picture's top.
    SDL_Rect screen_view() const {
        SDL_Rect r = view();
        r.h = std::max(r.h * kHeight / kCanvasHeight, 1);
        return r;
    }

    void draw() {
        if (font == nullptr) {
            return;
        }
        std::vector<uint8_t> rgb = to_rgb(draw_screen(drawn, *font));
        rgb.resize(static_cast<size_t>(kWidth) * kCanvasHeight * 3, 0);
        draw_line(rgb, kHeight, strip[0], Rgb{0xFF, 0xFF, 0xFF}, *font);
        draw_line(rgb, kHeight + TextScreen::kCellHeight, strip[1], Rgb{0xA0, 0xA0, 0xA0}, *font);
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

bool Window::Impl::create(std::string& why) {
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
        usable.h >= 2 * kCanvasHeight + 96) {
        scale = 2;
    }
    window = sdl->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth * scale, kCanvasHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window != nullptr) {
        renderer = sdl->CreateRenderer(window, -1, 0);
    }
    if (renderer != nullptr) {
        texture = sdl->CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     kWidth, kCanvasHeight);
    }
    if (texture == nullptr) {
        why = std::string("cannot open a window: ") + sdl->GetError();
        destroy();
        return false;
    }
    sdl->SetWindowMinimumSize(window, kWidth / 2, kCanvasHeight / 2);
    sdl->StartTextInput();
    if (const char* drop = std::getenv("WARBLOOM_TEST_DROP"); drop != nullptr) {
        test_drop = drop;
    }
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
    events_ready();
}

// Under `lock`, with an event added: the machine's side woken, once until it
// takes them.
void Window::Impl::events_ready() {
    if (!ready && ready_fd >= 0) {
        const uint64_t one = 1;
        ready = ::write(ready_fd, &one, sizeof one) == sizeof one;
    }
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
    events_ready();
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
            ++closes;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                release();
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                close_asked = true;
                ++closes;
            } else {
                dirty = true;  // exposed, resized, shown: draw again
            }
            break;
        case SDL_MOUSEMOTION:
            if (captured) {
                move_x += event.motion.xrel;
                move_y += event.motion.yrel;
            } else {
                const SDL_Rect r = screen_view();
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
            const bool ctrl = (mod & KMOD_CTRL) != 0;
            const bool modifier = k >= SDLK_LCTRL && k <= SDLK_RGUI;
            if (k == SDLK_F10 && ctrl) {
                release();
            } else if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0) {
                if (event.key.repeat == 0) {
                    toggle_full_screen();
                }
            } else if ((k == SDLK_F11 || k == SDLK_F12) && ctrl) {
                volume_steps += k == SDLK_F12 ? 1 : -1;
            } else if (k == SDLK_F9 && !test_drop.empty()) {
                SDL_Event drop{};
                drop.type = SDL_DROPFILE;
                drop.drop.file = sdl->strdup(test_drop.c_str());
                drop.drop.windowID = event.key.windowID;
                sdl->PushEvent(&drop);
            } else if (modifier) {
                // Shift, Ctrl, Alt or the logo key alone: no key for anyone.
            } else if (k >= SDLK_a && k <= SDLK_z && ctrl) {
                keys += event.key.repeat == 0 ? 1 : 0;
                key(control_code(static_cast<char>(k)));
            } else {
                keys += event.key.repeat == 0 ? 1 : 0;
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
        case SDL_DROPFILE:
            dropped_file(event.drop.file);
            break;
        case SDL_DROPTEXT:
            sdl->free(event.drop.file);
            break;
        default:
            break;
    }
}

// A file dropped on the window: a song file kept for the machine's side,
// any other refused with a line under the screen.
void Window::Impl::dropped_file(char* file) {
    if (file == nullptr) {
        return;
    }
    const std::string path = file;
    sdl->free(file);
    if (playable(path)) {
        std::lock_guard<std::mutex> hold(lock);
        dropped = path;
        return;
    }
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::lock_guard<std::mutex> hold(lock);
    notice = "not a .bgm, .efs or .gxp file: " + printable(name);
    notice_new = true;
}

// Alt+Enter: the desktop's full screen where a window manager gives it, else
// the window itself borderless over the whole display; and back.
void Window::Impl::toggle_full_screen() {
    if (covering) {
        sdl->SetWindowBordered(window, SDL_TRUE);
        sdl->SetWindowSize(window, windowed.w, windowed.h);
        sdl->SetWindowPosition(window, windowed.x, windowed.y);
        covering = false;
    } else if ((sdl->GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        sdl->SetWindowFullscreen(window, 0);
    } else {
        const char* driver = sdl->GetCurrentVideoDriver();
        const bool x11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
        SDL_Rect display;
        if (x11 && !x11_window_manager() &&
            sdl->GetDisplayBounds(sdl->GetWindowDisplayIndex(window), &display) == 0) {
            sdl->GetWindowPosition(window, &windowed.x, &windowed.y);
            sdl->GetWindowSize(window, &windowed.w, &windowed.h);
            sdl->SetWindowBordered(window, SDL_FALSE);
            sdl->SetWindowPosition(window, display.x, display.y);
            sdl->SetWindowSize(window, display.w, display.h);
            covering = true;
        } else {
            sdl->SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }
    dirty = true;
}

// The title: its first part, then whether the mouse is captured (and how to
// let it go) or that the run has ended. In ASCII: SDL's X11 video sets a new
// title only when it converts to the process's locale, which stays "C".
void Window::Impl::update_title() {
    std::string wanted;
    bool over = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        wanted = title;
        over = ended;
    }
    if (over) {
        wanted += " - ended";
    } else {
        wanted += captured ? " - mouse captured: Ctrl+F10 releases it"
                           : " - click in the window to capture the mouse";
    }
    if (wanted != shown_title) {
        sdl->SetWindowTitle(window, wanted.c_str());
        shown_title = wanted;
    }
}

// The lines under the screen: drawn again when they change.
void Window::Impl::update_strip(const std::string (&wanted)[2]) {
    if (wanted[0] != strip[0] || wanted[1] != strip[1]) {
        strip[0] = wanted[0];
        strip[1] = wanted[1];
        dirty = true;
    }
}

// The picture as the window shows it, at the screen's own 640 x 400.
bool Window::Impl::read_back(std::vector<uint8_t>& rgb) {
    const SDL_Rect r = screen_view();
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

void Window::Impl::run() {
    std::string why;
    const bool ok = create(why);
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
        const auto now = std::chrono::steady_clock::now();
        std::string lines[2];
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
            if (notice_new) {
                notice_until = now + std::chrono::milliseconds(kNoticeMs);
                notice_new = false;
            }
            if (!notice.empty() && now >= notice_until) {
                notice.clear();
            }
            if (notice.empty()) {
                lines[0] = status[0];
                lines[1] = status[1];
            } else {
                lines[0] = notice;
            }
        }
        update_strip(lines);
        update_title();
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
    impl->title = title;
    impl->ready_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Impl* w = impl.get();
    w->thread = std::thread([w] { w->run(); });
    bool opened;
    {
        std::unique_lock<std::mutex> hold(w->lock);
        w->answered.wait(hold, [w] { return w->started; });
        opened = w->opened;
        error = w->error;
    }
    if (!opened) {
        w->thread.join();
        if (w->ready_fd >= 0) {
            ::close(w->ready_fd);
        }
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

int Window::events_fd() const {
    return impl_ ? impl_->ready_fd : -1;
}

void Window::poll(const EventSink& sink) {
    if (!impl_) {
        return;
    }
    std::vector<TraceEvent> taken;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        taken.swap(impl_->events);
        if (impl_->ready) {
            uint64_t count = 0;
            impl_->ready = ::read(impl_->ready_fd, &count, sizeof count) != sizeof count;
        }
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

void Window::set_title(const std::string& title) {
    if (impl_) {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->title = title;
    }
}

void Window::set_ended(bool ended) {
    if (impl_) {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->ended = ended;
    }
}

void Window::set_status(const std::string& first, const std::string& second) {
    if (impl_) {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->status[0] = first;
        impl_->status[1] = second;
    }
}

void Window::notice(const std::string& line) {
    if (impl_) {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->notice = line;
        impl_->notice_new = true;
    }
}

uint64_t Window::keys_pressed() const {
    return impl_ ? impl_->keys.load() : 0;
}

uint64_t Window::closes_asked() const {
    return impl_ ? impl_->closes.load() : 0;
}

int Window::take_volume_steps() {
    return impl_ ? impl_->volume_steps.exchange(0) : 0;
}

std::string Window::take_dropped() {
    std::string path;
    if (impl_) {
        std::lock_guard<std::mutex> hold(impl_->lock);
        path.swap(impl_->dropped);
    }
    return path;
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
    if (impl_->ready_fd >= 0) {
        ::close(impl_->ready_fd);
    }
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

int Window::events_fd() const {
    return -1;
}

void Window::poll(const EventSink&) {}

void Window::show(const TextScreen&, const Font&) {}

bool Window::picture(const TextScreen&, const Font&, std::vector<uint8_t>&) {
    return false;
}

void Window::close() {}

void Window::set_title(const std::string&) {}

void Window::set_ended(bool) {}

void Window::set_status(const std::string&, const std::string&) {}

void Window::notice(const std::string&) {}

uint64_t Window::keys_pressed() const {
    return 0;
}

uint64_t Window::closes_asked() const {
    return 0;
}

int Window::take_volume_steps() {
    return 0;
}

std::string Window::take_dropped() {
    return {};
}

#endif

}  // namespace front
