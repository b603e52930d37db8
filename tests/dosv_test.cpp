// The program on the model's PC/AT (DOS/V) against the PC-9801: steps at
// the display's rate from counter 0, the songs of automatic play, the mouse
// and its buttons through the mouse driver, and on every way out the
// machine as found with the BIOS's time of day moved on by the run.
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/texts.h"
#include "system/host/fmdriver.h"
#include "tests/support.h"

namespace {

using host::MachineKind;

constexpr double kFrameHz = 56.4;      // the PC-9801 display's frames a second
const char kFaceLow[] = "\xA5 \xA5)";  // the face of intensity 1

std::string program() {
    return std::string(WARBLOOM_ASSETS) + "/WARBLOOM.EXE";
}

// One run of the program on a machine of its own, fast mode: the face lines
// as they are printed, with the machine time of each, and input scheduled
// from the start or from a face line on. At the end, no port or service
// error is recorded, and on a PC/AT no PC-9801 vector changed at any idle.
class Session {
public:
    explicit Session(MachineKind kind, host::MachineConfig config = {})
        : m_(kind, config), current_(m_) {
        front::reset_logic_state();
        m_.attach_recorder();
        m_.time().keep_machine_pace();
        m_.time().advance_to(m_.tone_clock_hz() / 3);  // the machine has been on a while
        m_.set_console_sink([this](uint8_t b) { console_byte(b); });
        for (uint8_t v : kPc98Vectors) {
            pc98_vectors_.push_back(m_.cpu().vector(v));
        }
        m_.time().set_idle_hook([this] {
            for (Delayed& d : from_start_) {
                at(d.delay, std::move(d.fn));
            }
            from_start_.clear();
            check_vectors();
        });
        // A run that fails to end by itself still ends, and the test says why.
        at(seconds(40), [this] { m_.type_key('x'); });
    }
    ~Session() {
        EXPECT_TRUE(m_.errors().empty()) << host::kind_name(m_.kind()) << "\n"
                                         << test::joined_errors(m_);
        EXPECT_EQ(vector_changes_, 0) << "a PC-9801 vector changed on the PC/AT";
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    host::Machine& m() { return m_; }
    // Machine time of `n` frames.
    uint64_t frames(double n) const {
        return static_cast<uint64_t>(n * m_.tone_clock_hz() / kFrameHz);
    }
    uint64_t seconds(double s) const { return static_cast<uint64_t>(s * m_.tone_clock_hz()); }
    // `fn` at `delay` from now.
    void at(uint64_t delay, std::function<void()> fn) {
        m_.at_time(m_.now() + delay, std::move(fn));
    }
    // `fn` at `delay` from when the program first waits: the loading before
    // it takes machine time.
    void from_start(uint64_t delay, std::function<void()> fn) {
        from_start_.push_back(Delayed{delay, std::move(fn)});
    }
    // `fn` `n` frames after face line `line` (1 for the first) is printed:
    // the same point of a step on both kinds, whatever the phase of the frames.
    void after_line(int line, double n, std::function<void()> fn) {
        after_[line].push_back(Pending{n, std::move(fn)});
    }
    int run(const std::vector<std::string>& args = {}) {
        std::vector<std::string> all = {program()};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_program(all);
    }

    struct Line {
        uint64_t time;
        std::string text;
    };
    const std::vector<Line>& lines() const { return lines_; }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Line& l : lines_) {
            out.push_back(l.text);
        }
        return out;
    }
    // The whole frames between face lines `a` and `b` (0 for the first).
    int frames_between(size_t a, size_t b) const {
        double dt = static_cast<double>(lines_[b].time - lines_[a].time);
        return static_cast<int>(std::lround(dt * kFrameHz / m_.tone_clock_hz()));
    }

private:
    static constexpr uint8_t kPc98Vectors[] = {VEC_PC98_VSYNC, VEC_PC98_MOUSE, VEC_PC98_CRTBIOS};
    struct Pending {
        double frames;
        std::function<void()> fn;
    };
    struct Delayed {
        uint64_t delay;
        std::function<void()> fn;
    };

    // Face lines run from the hidden cursor to the shown one.
    void console_byte(uint8_t b) {
        line_.push_back(static_cast<char>(b));
        if (line_.size() < 2 || line_.compare(line_.size() - 2, 2, "\r\n") != 0) {
            return;
        }
        std::string text = line_.substr(0, line_.size() - 2);
        line_.clear();
        if (text.rfind("\x1b[>5h", 0) == 0) {
            in_faces_ = true;
            text.erase(0, 5);
        }
        if (!in_faces_ || text.rfind("\x1b[>5l", 0) == 0) {
            in_faces_ = false;
            return;
        }
        lines_.push_back(Line{m_.now(), text});
        for (Pending& p : after_[static_cast<int>(lines_.size())]) {
            at(frames(p.frames), p.fn);
        }
    }
    void check_vectors() {
        if (host::is_pc98(m_.kind())) {
            return;
        }
        for (size_t i = 0; i < pc98_vectors_.size(); ++i) {
            SysFar v = m_.cpu().vector(kPc98Vectors[i]);
            if (v.seg != pc98_vectors_[i].seg || v.off != pc98_vectors_[i].off) {
                ++vector_changes_;
            }
        }
    }

    host::Machine m_;
    host::CurrentMachine current_;
    std::string line_;
    bool in_faces_ = false;
    std::vector<Line> lines_;
    std::map<int, std::vector<Pending>> after_;
    std::vector<Delayed> from_start_;
    std::vector<SysFar> pc98_vectors_;
    int vector_changes_ = 0;
};

const MachineKind kBothKinds[] = {MachineKind::kPc98, MachineKind::kDosV};

TEST(DosV, automatic_play_steps_at_56_4_hz_and_chooses_the_songs_of_the_pc98) {
    std::map<MachineKind, std::vector<std::string>> songs;
    for (MachineKind kind : kBothKinds) {
        SCOPED_TRACE(host::kind_name(kind));
        Session s(kind);
        s.from_start(s.seconds(10), [&s] { s.m().type_key('x'); });
        EXPECT_EQ(s.run({"0"}), 0);
        // 564 frames: 56 steps of 10, and the 57th ended by the key.
        ASSERT_EQ(s.lines().size(), 57u);
        for (size_t k = 1; k < 56; ++k) {
            EXPECT_EQ(s.frames_between(0, k), static_cast<int>(10 * k)) << "step " << k + 1;
        }
        songs[kind] = s.texts();
        songs[kind].pop_back();  // the key's step: its count depends on the frames' phase
    }
    EXPECT_EQ(songs[MachineKind::kDosV], songs[MachineKind::kPc98]);
}

// Motion at the same points of the same steps, in bus-mouse counts on the
// PC-9801 and in mickeys on the PC/AT. Within a step the motion may be
// anything; at each step's end the driver's pointer, which moves a text
// cell of 8 at a time, has moved by whole cells.
struct Motion {
    int line;  // after this face line
    double frames;
    int dx, dy;
};
const Motion kMotions[] = {
    {1, 2, 5, 3},      // a cell's worth in two moves
    {1, 4, 3, -3},     //
    {2, 2, 40, 24},    // a sweep: the top song
    {2, 4, 40, 16},    //
    {2, 6, 40, 8},     //
    {3, 3, -64, -64},  // half of it back
    {5, 2, 0, 96},     // down, then a little back
    {5, 5, -16, -8},   //
    {6, 1, 120, 0},    // to the right edge and past it
    {6, 3, 120, 0},    //
    {6, 5, 120, 0},    //
    {6, 7, 120, 0},    //
    {7, 2, 16, 0},     // at the edge: no travel
    {8, 2, -120, 0},   // and back from it
};

TEST(DosV, mouse_motion_through_the_driver_changes_the_intensity_as_on_the_pc98) {
    struct Speed {
        const char* digit;
        std::vector<size_t> widths;  // faces of each line
    };
    for (const Speed& sp : {Speed{"2", {1, 1, 16, 9, 1, 9, 16, 1, 15, 1, 1}},   // ratio 8
                            Speed{"3", {1, 1, 8, 4, 1, 4, 16, 1, 7, 1, 1}}}) {  // 12: remainders
        std::map<MachineKind, std::vector<std::string>> faces;
        for (MachineKind kind : kBothKinds) {
            SCOPED_TRACE(std::string(host::kind_name(kind)) + " speed " + sp.digit);
            Session s(kind);
            for (const Motion& mo : kMotions) {
                s.after_line(mo.line, mo.frames, [&s, mo] { s.m().mouse_motion(mo.dx, mo.dy); });
            }
            s.after_line(10, 2, [&s] { s.m().type_key('x'); });
            EXPECT_EQ(s.run({sp.digit}), 0);
            faces[kind] = s.texts();
            if (kind == MachineKind::kDosV) {
                EXPECT_GT(s.m().board().mouse_driver().calls(), 0u);  // through the event handler
            }
        }
        EXPECT_EQ(faces[MachineKind::kDosV], faces[MachineKind::kPc98]) << sp.digit;
        std::vector<size_t> widths;
        for (const std::string& line : faces[MachineKind::kDosV]) {
            widths.push_back(line.size() / 4);
        }
        EXPECT_EQ(widths, sp.widths) << sp.digit;
    }
}

TEST(DosV, the_buttons_through_the_driver_quicken_slow_and_end_as_on_the_pc98) {
    for (MachineKind kind : kBothKinds) {
        SCOPED_TRACE(host::kind_name(kind));
        Session s(kind);
        auto buttons = [&s](bool left, bool right) {
            return [&s, left, right] { s.m().mouse_buttons(left, right); };
        };
        s.after_line(1, 2, buttons(true, false));  // steps 2 to 4 shorten the wait
        s.after_line(4, 2, buttons(false, false));
        s.after_line(5, 2, buttons(false, true));  // steps 6 to 8 lengthen it
        s.after_line(8, 2, buttons(false, false));
        s.after_line(9, 2, buttons(true, true));  // step 10 is the last
        EXPECT_EQ(s.run(), 0);
        ASSERT_EQ(s.lines().size(), 10u);
        std::vector<int> waits;
        for (size_t k = 1; k < s.lines().size(); ++k) {
            waits.push_back(s.frames_between(k - 1, k));
        }
        EXPECT_EQ(waits, (std::vector<int>{10, 9, 8, 7, 7, 8, 9, 10, 10}));
        EXPECT_EQ(app_settings.step_wait, 10);
    }
}

// The user's mouse driver: settings of their own and an event handler
// before the run; a driver that saves its state has exactly those again
// afterwards, one that cannot is reset, as a fresh driver is.
TEST(DosV, the_users_mouse_driver_settings_and_handler_are_given_back_where_it_saves_them) {
    constexpr SysFar kUserHandler{0x0010, 0x9000};
    for (bool saves : {true, false}) {
        SCOPED_TRACE(saves ? "saves its state" : "cannot save it");
        host::MachineConfig config;
        config.mouse_driver_saves_state = saves;
        Session s(MachineKind::kDosV, config);
        host::Machine& m = s.m();
        const std::vector<uint16_t> fresh = m.board().mouse_driver().state();
        int user_calls = 0;
        m.cpu().bind_routine(kUserHandler, [&user_calls](SysRegs&) { ++user_calls; });
        auto driver = [&m](uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t es = 0) {
            SysRegs r{};
            r.ax = ax;
            r.bx = bx;
            r.cx = cx;
            r.dx = dx;
            r.es = es;
            m.cpu().interrupt(VEC_AT_MOUSE_DRIVER, r);
        };
        driver(0x1A, 35, 65, 300);  // sensitivity and threshold
        driver(0x13, 0, 0, 150);    // the threshold again
        driver(0x0F, 0, 4, 12);     // mickeys per 8 pixels
        driver(0x07, 0, 40, 600);   // range
        driver(0x08, 0, 16, 180);
        driver(0x04, 0, 100, 50);  // pointer
        driver(0x0C, 0, 0x0A, kUserHandler.off, kUserHandler.seg);
        const std::vector<uint16_t> users = m.board().mouse_driver().state();
        s.after_line(1, 2, [&s] { s.m().mouse_motion(40, 24); });
        s.after_line(2, 2, [&s] { s.m().mouse_buttons(true, false); });
        s.after_line(2, 4, [&s] { s.m().mouse_buttons(false, false); });
        s.after_line(3, 2, [&s] { s.m().type_key('x'); });
        EXPECT_EQ(s.run({"2"}), 0);
        EXPECT_EQ(user_calls, 0);  // the program's handler took every event
        EXPECT_EQ(m.board().mouse_driver().state(), saves ? users : fresh);
        m.mouse_buttons(true, false);
        m.cpu().deliver();
        EXPECT_EQ(user_calls, saves ? 1 : 0);
    }
}

// Every way out on the PC/AT

struct WayOutCase {
    const char* name;
    bool mouse_driver;
    bool fm_driver;
    const char* gxp_text;  // SONGS.GXP, when given
    std::vector<std::string> args;
    void (*input)(Session&);
    int code;
    int faces;              // calm face lines before the closing lines; -1: some; 0: an error exit
    double ends_within;     // seconds of machine time
    std::string console;    // the error exit's console
    std::string to_stdout;  // and standard output
};

// Standard output as text mode writes it: every LF as CR LF.
std::string text_mode(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') {
            out.push_back('\r');
        }
        out.push_back(ch);
    }
    return out;
}

void key_in_third_step(Session& s) {
    s.from_start(s.frames(25), [&s] { s.m().type_key('x'); });
}

const WayOutCase kWayOuts[] = {
    {"key", true, false, nullptr, {}, key_in_third_step, 0, 3, 1, "", ""},
    {"both_buttons",
     true,
     false,
     nullptr,
     {},
     [](Session& s) { s.from_start(s.frames(15), [&s] { s.m().mouse_buttons(true, true); }); },
     0,
     2,
     1,
     "",
     ""},
    {"missing_song_file",
     true,
     false,
     nullptr,
     {"absent.bgm"},
     nullptr,
     1,
     0,
     1,
     APP_MSG_BGM_OPEN,
     ""},
    {"gxp_refused_by_the_driver",
     true,
     true,
     "GXP9\nC\nEND\n",
     {"SONGS.GXP"},
     nullptr,
     1,
     0,
     1,
     "",
     text_mode(std::string(APP_MSG_NO_BOARD) + "\n")},
    {"gxp_on_its_time_limit",
     true,
     true,
     nullptr,
     {std::string(WARBLOOM_ASSETS) + "/warbloom.gxp", "0"},
     [](Session& s) { s.from_start(s.seconds(5), [&s] { s.m().type_key('x'); }); },
     0,
     -1,
     6,  // the key's step ends within a second
     "",
     ""},
    // No driver: the mouse stands still, the program plays.
    {"no_mouse_driver",
     false,
     false,
     nullptr,
     {},
     [](Session& s) {
         s.from_start(s.frames(5), [&s] { s.m().mouse_motion(120, 30); });
         s.from_start(s.frames(6), [&s] { s.m().mouse_buttons(true, true); });
         key_in_third_step(s);
     },
     0,
     3,
     1,
     "",
     ""},
};

class DosVWayOutTest : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(DosVWayOutTest, leaves_the_machine_as_found_with_the_time_of_day_moved_on) {
    const WayOutCase& c = GetParam();
    host::MachineConfig config;
    config.mouse_driver = c.mouse_driver;
    Session s(MachineKind::kDosV, config);
    host::Machine& m = s.m();
    std::unique_ptr<host::FmDriver> fm;
    if (c.fm_driver) {
        fm = std::make_unique<host::FmDriver>(m);
    }
    if (c.gxp_text != nullptr) {
        m.dos().files().add_file("SONGS.GXP", c.gxp_text);
    }
    const host::Machine::State before = m.snapshot();
    const uint32_t ticks_before = m.bios().bios_ticks();
    const uint64_t start = m.now();
    const int pointer_x = m.board().mouse_driver().x(), pointer_y = m.board().mouse_driver().y();
    if (c.input != nullptr) {
        c.input(s);
    }

    EXPECT_EQ(s.run(c.args), c.code);

    if (c.faces == 0) {
        EXPECT_EQ(m.recorder()->console, c.console);
    } else {
        std::string faces;
        for (const Session::Line& l : s.lines()) {
            faces += l.text + "\r\n";
        }
        EXPECT_EQ(m.recorder()->console, test::closing_after(faces));
        if (c.faces > 0) {
            EXPECT_EQ(static_cast<int>(s.lines().size()), c.faces);
            for (const Session::Line& l : s.lines()) {
                EXPECT_EQ(l.text, kFaceLow);  // the mouse still
            }
        } else {
            EXPECT_GE(s.lines().size(), 5u);
        }
    }
    EXPECT_EQ(m.recorder()->standard_output, c.to_stdout);
    const host::Machine::State after = m.snapshot();
    EXPECT_EQ(after, before) << m.describe_difference(before, after);
    EXPECT_LT(static_cast<double>(m.now() - start) / m.tone_clock_hz(), c.ends_within);
    // The BIOS's tick count goes on at its own rate (18.2065 a second): against a machine left
    // alone the run is out by a tick at most (the BIOS period running when
    // counter 0 is taken and the one being summed when it is given back are
    // each rounded to a whole tick).
    const uint64_t period = 0x10000;
    const auto alone = static_cast<uint32_t>(m.now() / period - start / period);
    const uint32_t ticks = m.bios().bios_ticks() - ticks_before;
    EXPECT_LE(ticks, alone + 1);
    EXPECT_GE(ticks + 1, alone);
    // The driver as found: its pointer where it was.
    EXPECT_EQ(m.board().mouse_driver().x(), pointer_x);
    EXPECT_EQ(m.board().mouse_driver().y(), pointer_y);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, DosVWayOutTest, ::testing::ValuesIn(kWayOuts),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
