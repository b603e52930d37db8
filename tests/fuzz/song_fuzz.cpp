// Fuzzing the song loader and the part interpreter: any bytes as a BGM
// file, then every loaded song played to its end, part step by part step.
// One model is reused for every input (fuzz_machine.h); the model records a
// port or service error as a crash.
#include <cstdlib>
#include <string>

#include "music/arena.h"
#include "music/control.h"
#include "music/effect.h"
#include "music/engine.h"
#include "music/interp.h"
#include "music/loader.h"
#include "system/host/machine.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A first byte '!' makes the part buffers small (64 bytes) instead of 8 KiB.
    static fuzz::StartedEngine small(host::MachineKind::kPc98, 64);
    static fuzz::StartedEngine large(host::MachineKind::kPc98, 8192);
    fuzz::StartedEngine& engine = size > 0 && data[0] == '!' ? small : large;
    host::Machine& machine = engine.begin_input();
    machine.dos().files().add_file("FUZZ.BGM",
                                   std::string(reinterpret_cast<const char*>(data), size));
    int16_t result = music_load_songs("FUZZ.BGM", 0, 1);
    if (result == RESULT_OK) {
        // Every song played to its end (at most 400 turns of the rotation),
        // the first one twice, rewound by its repetition.
        for (int16_t n = 1; n <= music_engine.song_count; ++n) {
            music_select_song(n);
            music_play();
            int ends = 0;
            for (int step = 0; step < 400 && music_engine.playing == 1; ++step) {
                if (music_part_step() == 1 && ++ends == (n == 1 ? 2 : 1)) {
                    break;
                }
            }
            music_stop();
        }
    }
    music_stop();
    music_stop_effect();
    engine.end_input();
    return 0;
}
