// Fuzzing the effect loader and the effect player: any bytes as an EFS file,
// loaded twice (the second load appends), then every loaded effect started
// and stepped to its end word. The first byte picks the machine, so the
// tone output runs on each one. The model records a port or service error
// as a crash.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/arena.h"
#include "music/effect.h"
#include "music/engine.h"
#include "system/host/machine.h"
#include "tests/logic_state.h"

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

[[noreturn]] void fail(const host::Machine& machine, const char* what) {
    std::fprintf(stderr, "%s\n", what);
    for (const std::string& e : machine.errors()) {
        std::fprintf(stderr, "%s\n", e.c_str());
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Machine machine(kind_of(data, size));
    host::CurrentMachine current(machine);
    test::reset_logic_state();
    machine.files().add_file("FUZZ.EFS", std::string(reinterpret_cast<const char*>(data), size));
    if (music_init(8192) != RESULT_OK) {
        fail(machine, "no engine");
    }
    for (int load = 0; load < 2; ++load) {
        int16_t before = music_engine.effect_count;
        int16_t result = music_load_effects("FUZZ.EFS");
        if (result != RESULT_OK && result != ERR_FORMAT) {
            fail(machine, "unexpected load result");
        }
        if ((result == RESULT_OK) != (music_engine.effect_count > before) ||
            music_engine.effect_count > EFFECT_MAX) {
            fail(machine, "the result does not match the effects loaded");
        }
    }
    for (int16_t n = 1; n <= music_engine.effect_count; ++n) {
        if (music_start_effect(n) != RESULT_OK || music_engine.effect_playing != 1) {
            fail(machine, "a loaded effect does not start");
        }
        // At most 256 values, then the end word.
        int steps = 0;
        while (music_effect_step() == 0) {
            if (++steps > EFFECT_MAX_VALUES) {
                fail(machine, "an effect without an end word");
            }
        }
        const Effect& fx = music_engine.effects[n - 1];
        if (fx.read_pos.off != fx.buffer.off || music_stop_effect() != RESULT_OK) {
            fail(machine, "an ended effect is not rewound or does not stop");
        }
    }
    if (music_start_effect(0) != ERR_RANGE ||
        music_start_effect(static_cast<int16_t>(music_engine.effect_count + 1)) != ERR_RANGE) {
        fail(machine, "a start out of range");
    }
    music_finish();
    if (!machine.errors().empty() || music_arena.top != music_arena.end ||
        music_arena.low != music_arena.base || machine.files().open_count() != 0) {
        fail(machine, "the machine is not as it was");
    }
    return 0;
}
