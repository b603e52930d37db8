// One piece played whole: the program's argument reading and loading, then
// the engine's own song or effect start (or the FM driver's play and stop),
// waited for on the machine until the piece ends, and the engine finished.
// A song and an effect start just after a part step, so that a song's first
// part step comes a whole step after its start, as the checker counts it.
#include "front/check/piece.h"

#include <fstream>
#include <iterator>

#include "app/app.h"
#include "fm/fmlink.h"
#include "front/end_message.h"
#include "front/program_dirs.h"
#include "front/report.h"
#include "front/run.h"
#include "music/control.h"
#include "music/effect.h"
#include "music/engine.h"
#include "system/host/dos_files.h"
#include "system/host/gxp.h"
#include "system/host/machine.h"

namespace front {
namespace {

// Waits on the machine while `going` holds: false when a key came first.
template <typename Going>
bool wait_while(Going going) {
    while (going()) {
        if (sys_key_waiting()) {
            sys_keyboard_flush();
            return false;
        }
        sys_idle();
    }
    return true;
}

// The tick just after a part step: the engine's count at 0.
void wait_for_step() {
    wait_while([] { return music_engine.tick_count != 0; });
}

void play_song(int16_t n) {
    music_select_song(n);
    wait_for_step();
    music_play();
    music_repeat_off();  // once through: the timer stops it at its end
    if (!wait_while([] { return music_engine.playing == 1; })) {
        music_stop();
    }
}

void play_effect(int16_t n) {
    wait_for_step();
    music_start_effect(n);
    if (!wait_while([] { return music_engine.effect_playing == 1; })) {
        music_stop_effect();
    }
}

// The FM driver repeats a song: it is stopped after one pass, whose length
// the driver's reader gives.
void play_fm_song(int16_t n) {
    host::Machine& m = host::machine();
    std::ifstream in(host::DosFiles::host_path(app_settings.file_name), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto songs = host::parse_gxp(text, m.tone_clock_hz());
    const uint64_t length = songs && size_t(n) <= songs->size() ? (*songs)[n - 1].length : 0;
    fmlink_play(uint16_t(n));
    const uint64_t end = m.now() + length;
    wait_while([&] { return m.now() < end; });
    fmlink_stop();
    while (fmlink_is_playing() != 0) {
        sys_idle();
    }
    fmlink_end();
    fmlink_free_data(app_fm_data);
}

// Plays piece `piece` of the file named `shown` (as the user named it).
int play(int piece, const std::string& shown) {
    const bool fm = app_settings.kind == FILE_KIND_GXP;
    if (piece > app_settings.piece_count) {
        const int n = app_settings.piece_count;
        tell_user("'" + printable(shown) + "' has " + std::to_string(n) + " piece" +
                  (n == 1 ? "" : "s") + ": there is no piece " + std::to_string(piece));
        if (fm) {
            fmlink_end();
            fmlink_free_data(app_fm_data);
        } else {
            music_finish();
        }
        return 2;
    }
    if (fm) {
        play_fm_song(int16_t(piece));
        return 0;
    }
    if (app_settings.kind == FILE_KIND_BGM) {
        play_song(int16_t(piece));
    } else {
        play_effect(int16_t(piece));
    }
    music_finish();
    return 0;
}

}  // namespace

int run_piece(const std::vector<std::string>& args, int piece) {
    ArgVector argv(args);
    try {
        app_read_arguments(argv.argc(), argv.argv());
        app_load_data();
        const std::vector<std::string> program_args(args.begin() + (args.empty() ? 0 : 1),
                                                    args.end());
        const int code =
            play(piece, song_file(program_directories(std::string_view()), program_args).shown);
        host::machine().dos().end_program();  // as DOS does when a program ends
        return code;
    } catch (const host::ProgramExit& e) {
        return e.code;
    }
}

}  // namespace front
