// warbloom in a web page: the program on the machine model, as the Linux
// program runs it with --clock=fast, driven by the page's script
// (front/web/page.js). The script starts a run, hands the machine each
// slice's end in ticks, the mouse, the buttons and the keys, and takes the
// sound (48 kHz samples, the volume's gain and the limiter applied) and the
// text screen (drawn to 640 x 400 pixels of the eight text colours, and as
// text for the page's accessible mirror). The sample files lie in /warbloom
// beside the program; a file of the user's is written to /user by the script.
// Every run records its input as --record does, to /session.trace; a run may
// replay a trace as --input=FILE does, and write its sound to /session.wav as
// --audio=FILE does.
#include <emscripten.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front/display/font.h"
#include "front/display/screen_pixels.h"
#include "front/display/textscreen.h"
#include "front/end_message.h"
#include "front/input/machine_input.h"
#include "front/input/trace.h"
#include "front/run_files.h"
#include "front/sound/mix.h"
#include "front/sound/wav.h"
#include "front/web/share.h"
#include "front/web/web.h"
#include "system/host/fmdriver.h"
#include "system/host/machine.h"
#include "system/platform.h"

extern "C" {
// The run has ended with `code` (front/web/library.js).
void web_js_ended(int code);
}

extern const char kWebGlyphs[];  // the glyphs the program can show (tools/web_glyphs.py)

namespace front {

// The page writes its files (the WAV and the trace it offers) into its own
// memory file system, each once and whole: nothing is staged beside them.
std::string output_path(const std::string& path) {
    return path;
}

}  // namespace front

namespace front::web {

namespace {

// Argument 0: the program beside the sample files, so that the default song
// is /warbloom/warbloom.bgm.
constexpr const char* kProgramPath = "/warbloom/warbloom.exe";
constexpr const char* kProgramDirectory = "/warbloom";
// The run's record of its input, and its sound when the page asks for it.
constexpr const char* kRecordPath = "/session.trace";
constexpr const char* kWavPath = "/session.wav";

// The way from the user's last motion to the program's answer, for the
// page's benchmark (bench/web_latency.js): the tick at which the machine took
// the motion, and the tick of the console's first byte after it, the face
// line of the step that picked a piece by it, with that line's bytes.
struct MotionAnswer {
    uint64_t taken = 0;
    uint64_t step = 0;
    int line_bytes = 0;
    bool waiting = false;  // for the step's first byte
    bool in_line = false;  // counting the step's line
};
MotionAnswer g_answer;

void motion_taken(const front::TraceEvent& e, uint64_t tick) {
    if (e.kind == front::TraceEvent::Kind::move) {
        g_answer = MotionAnswer{tick, 0, 0, true, false};
    }
}

void answer_byte(uint64_t tick, uint8_t b) {
    if (g_answer.waiting) {
        g_answer.waiting = false;
        g_answer.in_line = true;
        g_answer.step = tick;
    }
    if (g_answer.in_line) {
        if (b == '\r' || b == '\n') {
            g_answer.in_line = false;
        } else {
            ++g_answer.line_bytes;
        }
    }
}

// One run of the program, from web_start to web_end.
struct Run {
    explicit Run(host::MachineKind kind) : machine(kind), current(machine) {}

    host::Machine machine;
    host::CurrentMachine current;
    // Every event the machine takes, at the tick it takes it.
    front::TraceWriter record;
    // The user's motion, buttons and keys: to the machine at its next frame,
    // as the Linux program's terminal and window give theirs; a replayed
    // trace's events at their own ticks, as --input=FILE gives them.
    front::UserEvents user{machine, [this](const front::TraceEvent& e, uint64_t tick) {
                               motion_taken(e, tick);
                               record.write(e, tick);
                           }};
    size_t replay_left = 0;  // the replayed trace's events still to come
    front::WavWriter wav;
    bool left = false, right = false;  // the buttons as the machine has them
    std::unique_ptr<host::FmDriver> fm;
    std::unique_ptr<SoundMix> sound;
    uint64_t rendered = 0;
    std::vector<std::string> arg_text;
    std::vector<char*> argv;
};

std::unique_ptr<Run> g_run;
uint64_t g_slice_end = 0;
bool g_waiting = false;  // the program waits for the next slice
int g_volume = 70;
front::Samples g_sound;  // rendered and not yet taken by the page
TextScreen* g_screen = nullptr;
Font* g_font = nullptr;
ScreenPixels* g_drawn = nullptr;              // the screen as last drawn, in the text colours
std::vector<uint32_t> g_rgba(kScreenPixels);  // the canvas's pixels: R, G, B, A in memory order
ScreenPixels::Rows g_drawn_rows;              // the text rows the last drawing changed: first, end
std::string g_text;
std::string g_console;         // the run's console bytes, for the page's tests
bool g_keep_console = false;   // kept only when the page asks (console=1)
int g_end_code = 0;            // the exit status of the run that ended last
std::string g_end_message;     // and why, in English (empty when it ended well)
front::PrintedTail g_printed;  // the end of what the run printed, for that line

std::string g_trace_error;  // what is wrong with the last trace refused
std::string g_packed;       // the last trace packed or unpacked

// The machine kind by the page's number: 0 pc98, 1 pc98-8mhz, 2 dosv.
host::MachineKind kind_of(int kind) {
    static const host::MachineKind kinds[] = {
        host::MachineKind::kPc98, host::MachineKind::kPc98_8MHz, host::MachineKind::kDosV};
    return kinds[kind < 0 || kind > 2 ? 0 : kind];
}

TextScreen& screen() {
    if (g_screen == nullptr) {
        g_screen = new TextScreen;
    }
    return *g_screen;
}

void render_to(uint64_t tick) {
    Run& r = *g_run;
    if (tick <= r.rendered) {
        return;
    }
    const size_t before = g_sound.size();
    r.sound->render_until(tick, g_sound);
    r.rendered = tick;
    if (r.wav.is_open()) {
        r.wav.write(std::span<const float>(g_sound).subspan(before));
    }
}

}  // namespace

uint64_t slice_end() {
    return g_slice_end;
}

void set_waiting(bool waiting) {
    g_waiting = waiting;
}

}  // namespace front::web

using namespace front::web;

extern "C" {

// Starts a run on machine kind `kind` (0 pc98, 1 pc98-8mhz, 2 dosv) with the
// program's arguments `args` (separated by line feeds; none: no arguments)
// and the FM driver resident or not. The script then calls web_run.
EMSCRIPTEN_KEEPALIVE void web_start(int kind, const char* args, int fm_driver) {
    g_run.reset();
    g_run = std::make_unique<Run>(kind_of(kind));
    Run& r = *g_run;
    host::Machine& m = r.machine;
    m.set_clock_mode(host::ClockMode::kFast);
    // The program's own code and its key checks take the machine's time too.
    m.time().keep_machine_pace();
    if (fm_driver != 0) {
        r.fm = std::make_unique<host::FmDriver>(m);
    }

    delete g_screen;
    g_screen = nullptr;
    screen().set_dosv(!host::is_pc98(m.kind()));  // the console's meaning on this kind
    g_console.clear();
    g_printed = front::PrintedTail();
    g_end_message.clear();
    g_answer = MotionAnswer();
    m.set_console_sink([](uint8_t b) {
        answer_byte(g_run->machine.now(), b);
        if (g_keep_console) {
            g_console.push_back(static_cast<char>(b));
        }
        g_printed.add(std::string_view(reinterpret_cast<const char*>(&b), 1));
        screen().put(b);
    });
    // The program's own output shows on the screen too, as on the machine.
    m.set_stdout_sink([](std::string_view bytes) {
        g_printed.add(bytes);
        screen().feed(bytes);
    });

    r.sound = std::make_unique<front::SoundMix>(m.tone_clock_hz(), r.fm != nullptr, g_volume);
    r.rendered = m.now();
    m.set_beeper_sink([&r](const host::BeeperSegment& s) {
        r.sound->tone(front::ToneSegment{s.start, s.period, s.phase, s.level});
    });
    if (r.fm) {
        m.board().fm().set_write_sink([&r](const host::OpnWrite& w) { r.sound->opn(w); });
    }
    g_sound.clear();
    g_slice_end = m.now();
    g_waiting = false;

    std::string error;
    r.record.open(kRecordPath, m.kind(), error);

    g_end_code = 0;
    r.arg_text.push_back(kProgramPath);
    std::string all = args;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) {
            nl = all.size();
        }
        r.arg_text.push_back(all.substr(pos, nl - pos));
        pos = nl + 1;
    }
    for (std::string& a : r.arg_text) {
        r.argv.push_back(a.data());
    }
    r.argv.push_back(nullptr);
}

// Ends the run with `code`: the sound rendered to the machine's time, the
// machine let go. Called when the program returns or after it exited.
EMSCRIPTEN_KEEPALIVE void web_end(int code) {
    g_end_code = code;
    if (g_run) {
        // Why it ended, as the Linux program says it: the file named as the
        // page gave it, the reason the program refused it.
        const std::vector<std::string> program_args(g_run->arg_text.begin() + 1,
                                                    g_run->arg_text.end());
        g_end_message = front::end_message(code, program_args, g_printed.text(),
                                           front::song_file({kProgramDirectory}, program_args));
        render_to(g_run->machine.now());
        g_run->record.close();
        g_run->wav.close();
        g_run->machine.set_beeper_sink(nullptr);
        g_run->machine.board().fm().set_write_sink(nullptr);
    }
    web_js_ended(code);
}

// Runs the program started by web_start. It goes back to the page at every
// slice's end (web_js_wait) and at its end.
EMSCRIPTEN_KEEPALIVE void web_run(void) {
    Run& r = *g_run;
    const int code = app_main(static_cast<int>(r.arg_text.size()), r.argv.data());
    r.machine.dos().end_program();  // as DOS does when main returns
    web_end(code);
}

// Replays the input trace `text` in the run web_start began, each event at
// its tick as --input=FILE does (and recorded as it comes). The number of
// events, or -1 for a trace with a bad line (web_trace_error says which).
EMSCRIPTEN_KEEPALIVE int web_replay(const char* text) {
    std::vector<front::TraceEvent> events;
    front::TraceError error;
    if (!g_run || !front::parse_trace(text, events, error)) {
        g_trace_error = "line " + std::to_string(error.line) + ": " + error.message;
        return -1;
    }
    g_run->replay_left = events.size();
    front::play_trace(events, g_run->machine, [](const front::TraceEvent& e) {
        Run& r = *g_run;
        --r.replay_left;
        if (e.kind == front::TraceEvent::Kind::buttons) {
            r.left = e.left;  // so that the user's buttons after the replay count from these
            r.right = e.right;
        }
        r.user.now(e);
    });
    return static_cast<int>(events.size());
}

// The replayed trace's events that the machine has still to take.
EMSCRIPTEN_KEEPALIVE int web_replay_left(void) {
    return g_run ? static_cast<int>(g_run->replay_left) : 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_trace_error(void) {
    return g_trace_error.c_str();
}

// From here the run's sound goes to /session.wav as well, as --audio=FILE
// writes it; the file is complete once the run has ended. 0 when it cannot.
EMSCRIPTEN_KEEPALIVE int web_write_wav(void) {
    return g_run && g_run->wav.open(kWavPath) ? 1 : 0;
}

// The events of trace `text` packed for a link (front/web/share.h), at the
// ticks of machine kind `kind`'s clock: their size, at web_packed_data(); -1
// for a trace with a bad line.
EMSCRIPTEN_KEEPALIVE int web_trace_pack(const char* text, int kind) {
    std::vector<front::TraceEvent> events;
    front::TraceError error;
    if (!front::parse_trace(text, events, error)) {
        g_trace_error = "line " + std::to_string(error.line) + ": " + error.message;
        return -1;
    }
    g_packed = front::web::pack_events(events, host::tone_clock_of(kind_of(kind)));
    return static_cast<int>(g_packed.size());
}

EMSCRIPTEN_KEEPALIVE const char* web_packed_data(void) {
    return g_packed.data();
}

// The `size` packed bytes at `data` as a trace's text, or null when they are
// no packing.
EMSCRIPTEN_KEEPALIVE const char* web_trace_unpack(const char* data, int size, int kind) {
    std::vector<front::TraceEvent> events;
    const uint32_t hz = host::tone_clock_of(kind_of(kind));
    if (size < 0 ||
        !front::web::unpack_events(std::string_view(data, static_cast<size_t>(size)), hz, events)) {
        return nullptr;
    }
    g_packed = front::web::trace_text(events, hz,
                                      "# warbloom input trace, shared from --machine=" +
                                          std::string(host::kind_name(kind_of(kind))) + "\n");
    return g_packed.c_str();
}

// The machine may run up to tick `end` (a whole number below 2^53).
EMSCRIPTEN_KEEPALIVE void web_set_slice_end(double end) {
    g_slice_end = static_cast<uint64_t>(end);
}

EMSCRIPTEN_KEEPALIVE double web_now(void) {
    return g_run ? static_cast<double>(g_run->machine.now()) : 0.0;
}

EMSCRIPTEN_KEEPALIVE double web_tone_clock(void) {
    return g_run ? g_run->machine.tone_clock_hz() : 2457600.0;
}

// The user: motion in bus-mouse counts (mickeys on DOS/V), buttons, keys.
EMSCRIPTEN_KEEPALIVE void web_mouse_motion(int dx, int dy) {
    if (g_run) {
        g_run->user.at_next_frame(front::TraceEvent::moved(dx, dy));
    }
}

EMSCRIPTEN_KEEPALIVE void web_mouse_buttons(int left, int right) {
    if (g_run && (g_run->left != (left != 0) || g_run->right != (right != 0))) {
        g_run->left = left != 0;
        g_run->right = right != 0;
        g_run->user.at_next_frame(front::TraceEvent::buttons_held(g_run->left, g_run->right));
    }
}

EMSCRIPTEN_KEEPALIVE void web_type_key(int byte) {
    if (g_run) {
        g_run->user.at_next_frame(front::TraceEvent::typed(static_cast<uint8_t>(byte)));
    }
}

// A key pressed on the page, by the browser's name of it (KeyboardEvent.key,
// as UTF-8) and whether Ctrl was held: typed as the machine's keyboard gives
// it (printable ASCII as it stands, Ctrl with a letter its control code, the
// named keys as the machine's). The number of bytes typed: 0 for a key the
// machine does not have.
EMSCRIPTEN_KEEPALIVE int web_key(const char* name, int ctrl) {
    struct Named {
        std::string_view name;
        front::NamedKey key;
    };
    using K = front::NamedKey;
    static constexpr Named kNamed[] = {
        {"Enter", K::enter},      {"Escape", K::escape},  {"Backspace", K::backspace},
        {"Tab", K::tab},          {"ArrowUp", K::up},     {"ArrowDown", K::down},
        {"ArrowRight", K::right}, {"ArrowLeft", K::left},
    };
    if (!g_run) {
        return 0;
    }
    const std::string_view key = name;
    front::KeyBytes bytes;
    for (const Named& n : kNamed) {
        if (n.name == key) {
            bytes = front::key_bytes(n.key, host::is_pc98(g_run->machine.kind()));
        }
    }
    if (key.size() == 1) {
        const uint8_t control = ctrl != 0 ? front::control_code(key[0]) : 0;
        const auto c = static_cast<uint8_t>(key[0]);
        if (control != 0) {
            bytes.bytes[0] = control;
            bytes.size = 1;
        } else if (c >= 0x20 && c < 0x7F) {
            bytes.bytes[0] = c;
            bytes.size = 1;
        }
    }
    for (uint8_t b : bytes) {
        web_type_key(b);
    }
    return static_cast<int>(bytes.size);
}

EMSCRIPTEN_KEEPALIVE void web_set_volume(int volume) {
    g_volume = volume;
    if (g_run) {
        g_run->sound->set_volume(volume);
    }
}

// The sound up to the machine's time, or, while the program waits for the
// next slice, up to the slice's end: no tone or note can change before its
// next event, which lies past there, so the sound queued for the page's audio
// output reaches as far as the slice wherever the machine's events fall.
// Returns the number of samples waiting at web_sound_data(); the page takes
// them all and calls web_sound_taken().
EMSCRIPTEN_KEEPALIVE int web_sound_render(void) {
    if (g_run) {
        const uint64_t now = g_run->machine.now();
        render_to(g_waiting ? std::max(now, g_slice_end) : now);
    }
    return static_cast<int>(g_sound.size());
}

EMSCRIPTEN_KEEPALIVE const float* web_sound_data(void) {
    return g_sound.data();
}

EMSCRIPTEN_KEEPALIVE void web_sound_taken(void) {
    g_sound.clear();
}

// The sound rendered up to where the run has gone (as web_sound_render) goes
// to /session.wav, and the file is closed: a run the page stops before it ends.
EMSCRIPTEN_KEEPALIVE void web_close_wav(void) {
    if (g_run) {
        web_sound_render();
        g_sound.clear();
        g_run->wav.close();
    }
}

// The screen: a count that changes whenever what it shows changes.
EMSCRIPTEN_KEEPALIVE double web_screen_changes(void) {
    return static_cast<double>(screen().changes());
}

// Whether anything on the screen blinks: the cursor, or a blinking character.
EMSCRIPTEN_KEEPALIVE int web_screen_blinks(void) {
    const front::TextScreen& s = screen();
    if (s.cursor_visible()) {
        return 1;
    }
    for (int row = 0; row < front::TextScreen::kRows; ++row) {
        for (int column = 0; column < front::TextScreen::kColumns; ++column) {
            if (s.cell(row, column).attributes.blink) {
                return 1;
            }
        }
    }
    return 0;
}

// The screen drawn as the canvas's 640 x 400 pixels (R, G, B, A bytes): only
// the text rows web_screen_drawn_first() up to web_screen_drawn_end() have
// changed since the last drawing.
EMSCRIPTEN_KEEPALIVE const uint32_t* web_screen_draw(int blink_on) {
    if (g_font == nullptr) {
        g_font = new front::Font;
        std::string error;
        g_font->add_hex(kWebGlyphs, error);
        g_drawn = new front::ScreenPixels;
    }
    const front::ScreenPixels::Rows rows = g_drawn->update(screen(), *g_font, blink_on != 0);
    constexpr int kRows = front::TextScreen::kRows;
    constexpr size_t kRowPixels =
        size_t{front::TextScreen::kWidth} * front::TextScreen::kCellHeight;
    if (rows.up > 0) {
        std::memmove(g_rgba.data(), g_rgba.data() + static_cast<size_t>(rows.up) * kRowPixels,
                     static_cast<size_t>(kRows - rows.up) * kRowPixels * sizeof(uint32_t));
    }
    uint32_t palette[front::kTextColours];
    for (int i = 0; i < front::kTextColours; ++i) {
        const front::Rgb& c = front::kTextPalette[i];
        palette[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;  // little-endian
    }
    const uint8_t* pixels = g_drawn->pixels();
    for (size_t i = static_cast<size_t>(rows.first) * kRowPixels;
         i < static_cast<size_t>(rows.end) * kRowPixels; ++i) {
        g_rgba[i] = palette[pixels[i] % front::kTextColours];
    }
    // What the canvas takes: the rows that moved and those drawn again.
    g_drawn_rows.first = rows.up > 0 ? 0 : rows.first;
    g_drawn_rows.end = rows.up > 0 ? std::max(rows.end, kRows - rows.up) : rows.end;
    return g_rgba.data();
}

EMSCRIPTEN_KEEPALIVE int web_screen_drawn_first(void) {
    return g_drawn_rows.first;
}

EMSCRIPTEN_KEEPALIVE int web_screen_drawn_end(void) {
    return g_drawn_rows.end;
}

// The screen's 25 rows as UTF-8 text, a line feed after each.
EMSCRIPTEN_KEEPALIVE const char* web_screen_text(void) {
    g_text.clear();
    for (int row = 0; row < front::TextScreen::kRows; ++row) {
        g_text += screen().row_text(row);
        g_text += '\n';
    }
    return g_text.c_str();
}

// The English line for the user beside the program's own messages when the
// last run ended with an error (an exit status other than 0), shown by the
// page under the screen; empty when it ended well or is still on.
EMSCRIPTEN_KEEPALIVE const char* web_end_message(void) {
    if (g_end_code != 0 && g_end_message.empty()) {
        g_end_message = "warbloom has ended (exit status " + std::to_string(g_end_code) + ")";
    }
    return g_end_message.c_str();
}

// Whether the coming runs keep their console bytes for web_console_data (the
// page's tests ask; a session that plays for hours keeps nothing).
EMSCRIPTEN_KEEPALIVE void web_keep_console(int on) {
    g_keep_console = on != 0;
}

// The bytes of the heap in use, for the test that a long session's memory
// stays flat.
EMSCRIPTEN_KEEPALIVE int web_heap_used(void) {
    return static_cast<int>(mallinfo().uordblks);
}

// The run's console bytes so far (Shift-JIS and the console sequences), when
// they are kept.
EMSCRIPTEN_KEEPALIVE const char* web_console_data(void) {
    return g_console.data();
}

EMSCRIPTEN_KEEPALIVE int web_console_size(void) {
    return static_cast<int>(g_console.size());
}

// The program's answer to the last motion the machine took (MotionAnswer):
// the tick at which it took it, the tick of the step that answered (0 until
// then) and the bytes of that step's face line.
EMSCRIPTEN_KEEPALIVE double web_motion_taken(void) {
    return static_cast<double>(g_answer.taken);
}

EMSCRIPTEN_KEEPALIVE double web_motion_step(void) {
    return static_cast<double>(g_answer.step);
}

EMSCRIPTEN_KEEPALIVE int web_motion_line_bytes(void) {
    return g_answer.line_bytes;
}

// Errors the model recorded (ports or services the machine kind lacks), a
// line each: for the page's tests.
EMSCRIPTEN_KEEPALIVE const char* web_machine_errors(void) {
    g_text.clear();
    if (g_run) {
        for (const std::string& e : g_run->machine.errors()) {
            g_text += e;
            g_text += '\n';
        }
    }
    return g_text.c_str();
}

}  // extern "C"
