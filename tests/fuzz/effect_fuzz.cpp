// Fuzzing the effect loader and the effect player: any bytes as an EFS file,
// loaded twice (the second load appends), then every loaded effect started
// and stepped to its end word. The first byte picks the machine, so the
// tone output runs on each one. One model of each kind is reused for every
// input (fuzz_machine.h); the model records a port or service error as a
// crash.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/arena.h"
#include "music/control.h"
#include "music/effect.h"
#include "music/engine.h"
#include "system/host/machine.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

host::MachineKind kind_of(const uint8_t* data, size_t size) {
    switch (size > 0 ? data[0] % 3 : 0) {
        case 1:
            return host::MachineKind::kPc98_8MHz;
        case 2:
            return host::MachineKind::kDosV;
        default:
            return host::MachineKind::kPc98;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::StartedEngine pc98(host::MachineKind::kPc98, 8192);
    static fuzz::StartedEngine pc98_8mhz(host::MachineKind::kPc98_8MHz, 8192);
    static fuzz::StartedEngine dosv(host::MachineKind::kDosV, 8192);
    const host::MachineKind kind = kind_of(data, size);
    fuzz::StartedEngine& reused = kind == host::MachineKind::kDosV        ? dosv
                                  : kind == host::MachineKind::kPc98_8MHz ? pc98_8mhz
                                                                          : pc98;
    host::Machine& machine = reused.begin_input();
    machine.dos().files().add_file("FUZZ.EFS",
                                   std::string(reinterpret_cast<const char*>(data), size));
    for (int load = 0; load < 2; ++load) {
        int16_t before = music_engine.effect_count;
        int16_t result = music_load_effects("FUZZ.EFS");
        if (result != RESULT_OK && result != ERR_FORMAT) {
            reused.fail("unexpected load result");
        }
        if ((result == RESULT_OK) != (music_engine.effect_count > before) ||
            music_engine.effect_count > EFFECT_MAX) {
            reused.fail("the result does not match the effects loaded");
        }
    }
    for (int16_t n = 1; n <= music_engine.effect_count; ++n) {
        if (music_start_effect(n) != RESULT_OK || music_engine.effect_playing != 1) {
            reused.fail("a loaded effect does not start");
        }
        // At most 256 values, then the end word.
        int steps = 0;
        while (music_effect_step() == 0) {
            if (++steps > EFFECT_MAX_VALUES) {
                reused.fail("an effect without an end word");
            }
        }
        const Effect& fx = music_engine.effects[n - 1];
        if (fx.read_pos.off != fx.buffer.off || music_stop_effect() != RESULT_OK) {
            reused.fail("an ended effect is not rewound or does not stop");
        }
    }
    if (music_start_effect(0) != ERR_RANGE ||
        music_start_effect(static_cast<int16_t>(music_engine.effect_count + 1)) != ERR_RANGE) {
        reused.fail("a start out of range");
    }
    music_stop();
    music_stop_effect();
    reused.end_input();
    return 0;
}
