// The machine's pace: what the main program's own work costs the 386 it runs
// on, which the model, running that work in no time, charges in machine time
// instead. Four costs, the same for every machine kind:
//
// - a DOS or BIOS call: 10 microseconds;
// - a character through the console (interrupt 29h, function 06h of
//   interrupt 21h), its call included: 14.32 microseconds;
// - a key check (function 0Bh of interrupt 21h), its call included: 70.11
//   microseconds;
// - the program's own code between two primitive calls (a port access, the
//   interrupt flag, far memory): 4.89 microseconds.
//
// They are the 386 of DOSBox-X's PC-9801 with its CPU at "cycles=fixed 6075"
// (the figure its CPU speed presets give a 386DX at 33 MHz: 6,075 cycles a
// millisecond, about 61, 87, 426 and 30 cycles for the four), as conrate.exe
// measures it (tests/dos/conrate.js) against the display's 56.4 frames a
// second, 560 frames for each figure: console characters alone, key checks
// alone, and a run of calls whose time beyond its console characters and key
// checks is spent between its primitive calls. A cost is charged in ticks of
// the kind's tone clock, to the nearest tick; a DOS or BIOS call's rounded
// down.
#include "system/host/processor.h"
#include "system/host/time_base.h"

namespace host {

namespace {

constexpr uint64_t kServiceCallNs = 10000;
constexpr uint64_t kConsoleCharNs = 14320;
constexpr uint64_t kKeyCheckNs = 70110;
constexpr uint64_t kPrimitiveCallNs = 4890;

constexpr uint64_t kNsPerSecond = 1000000000;

uint64_t ticks_of(uint64_t ns, uint32_t tone_hz) {
    return (ns * tone_hz + kNsPerSecond / 2) / kNsPerSecond;
}

}  // namespace

uint64_t TimeBase::console_char_ticks(uint32_t tone_hz) {
    return ticks_of(kConsoleCharNs, tone_hz);
}

void TimeBase::keep_machine_pace() {
    service_cost_ = kServiceCallNs * tone_clock_hz() / kNsPerSecond;
    key_check_cost_ = ticks_of(kKeyCheckNs, tone_clock_hz());
    code_cost_ = ticks_of(kPrimitiveCallNs, tone_clock_hz());
    cpu_.update_steady();
}

}  // namespace host
