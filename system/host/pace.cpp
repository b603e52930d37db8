// The machine's pace: the machine time that the main program's own work
// takes, as DOSBox-X's PC-9801 runs warbloom's code with the CPU at
// "cycles=fixed 6075" (the figure its CPU speed presets give a 386DX at
// 33 MHz), measured by conrate.exe (tests/dos/conrate.js) against the
// display's 56.4 frames a second, 560 frames for each figure:
//
// - a character through the console (interrupt 29h), the call and the code
//   around it included: 115,546 face lines of 6 characters, 14.32
//   microseconds a character;
// - a key check (interrupt 21h, AH = 0Bh), the loop around it included:
//   141,622 checks, 70.11 microseconds a check;
// - the improvisation loop's step at a step wait of 0, the mouse still
//   (the left button held: two key checks, the mouse's snapshot, song 1 of
//   assets/warbloom.bgm started again, a face line of one face): 18,758
//   steps, 529.3 microseconds a step, 1,889 face lines a second.
//
// The model runs the program's own code in no time; what the step takes
// beyond its six console characters and two key checks, 303.2
// microseconds, is its own code, which the model charges at each of the 62
// primitive calls a step makes besides its interrupt calls (port accesses,
// the interrupt flag, far memory): 4.89 microseconds a call. A step thus
// takes the model what it takes DOSBox-X, in both clock modes. The same
// figures stand for every machine kind.
#include "system/host/machine.h"

namespace host {

namespace {

constexpr uint64_t kConsoleCharNs = 14320;
constexpr uint64_t kKeyCheckNs = 70110;
constexpr uint64_t kCodeNs = 4890;

uint64_t ticks_of(uint64_t ns, uint32_t tone_hz) {
    return (ns * tone_hz + 500000000) / 1000000000;
}

}  // namespace

uint64_t Machine::console_char_ticks(uint32_t tone_hz) {
    return ticks_of(kConsoleCharNs, tone_hz);
}

uint64_t Machine::key_check_ticks(uint32_t tone_hz) {
    return ticks_of(kKeyCheckNs, tone_hz);
}

uint64_t Machine::code_ticks(uint32_t tone_hz) {
    return ticks_of(kCodeNs, tone_hz);
}

void Machine::keep_machine_pace() {
    // Any other DOS or BIOS call of the main program: about 10 microseconds.
    service_cost_ = tone_clock_hz() / 100000;
    key_check_cost_ = key_check_ticks(tone_clock_hz());
    code_cost_ = code_ticks(tone_clock_hz());
    update_steady();
}

}  // namespace host
