// Fuzzing the song loader and the part interpreter: any bytes as a BGM
// file, then every loaded song played for a while, part step by part step.
// The model records a port or service error as a crash.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/arena.h"
#include "music/control.h"
#include "music/engine.h"
#include "music/interp.h"
#include "music/loader.h"
#include "system/host/machine.h"
#include "tests/logic_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Machine machine(host::MachineKind::kPc98);
    host::CurrentMachine current(machine);
    test::reset_logic_state();
    machine.files().add_file("FUZZ.BGM", std::string(reinterpret_cast<const char*>(data), size));
    if (music_init(size > 0 && data[0] == '!' ? 64 : 8192) != RESULT_OK) {
        std::abort();
    }
    int16_t result = music_load_songs("FUZZ.BGM", 0, 1);
    if (result == RESULT_OK) {
        for (int16_t n = 1; n <= music_engine.song_count; ++n) {
            music_select_song(n);
            music_play();
            for (int step = 0; step < 400 && music_engine.playing == 1; ++step) {
                if (music_part_step() == 1 && music_engine.repeat == 0) {
                    music_engine.playing = 0;
                }
            }
            music_stop();
        }
    }
    music_finish();
    if (!machine.errors().empty() || music_arena.top != music_arena.end ||
        music_arena.low != music_arena.base || machine.files().open_count() != 0) {
        for (const std::string& e : machine.errors()) {
            std::fprintf(stderr, "%s\n", e.c_str());
        }
        std::abort();
    }
    return 0;
}
