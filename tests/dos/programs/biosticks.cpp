// biostick.exe: the PC/AT BIOS's clock as a run left it: the tick count, the
// double word at 0040:006C that the BIOS's timer interrupt (vector 08h, about
// 18.2 a second) counts, and its midnight flag at 0040:0070, as the program
// ends, and the highest count that 8253 counter 0 showed in the 55 to 110 ms
// before.
//
//   bios ticks=1234567 midnight=0 pit0_top=65534
//
// A test runs it before and after another program and compares the tick
// difference with the emulated time between: a program that takes the timer
// over and loses or adds BIOS ticks shows there. pit0_top shows the counter's
// reload: close to 65536 when counter 0 runs at the BIOS's rate, far lower
// when a program left it faster. The tick count is read with interrupts
// disabled, so both words are one value. (On the PC-9801 none of this is
// the BIOS's clock.) " stopped" ends the line when the tick count did not
// move while the counter was read a million times.
#include "print.h"
#include "system/platform.h"

enum { BIOS_SEG = 0x40, TICKS_LOW = 0x6C, TICKS_HIGH = 0x6E, MIDNIGHT = 0x70 };

namespace {

const uint8_t LATCH_COUNTER0 = 0x00;  // control word: counter 0, counter latch
const uint32_t MAX_READS = 1000000;

uint32_t ticks(uint8_t* midnight) {
    uint16_t saved = plat_irq_save();
    uint16_t low = plat_peekw(BIOS_SEG, TICKS_LOW);
    uint16_t high = plat_peekw(BIOS_SEG, TICKS_HIGH);
    *midnight = plat_peekb(BIOS_SEG, MIDNIGHT);
    plat_irq_restore(saved);
    return ((uint32_t)high << 16) | low;
}

uint16_t counter0() {
    uint16_t saved = plat_irq_save();
    plat_outb(AT_PIT_CONTROL, LATCH_COUNTER0);
    uint8_t low = plat_inb(AT_PIT_COUNTER0);
    uint8_t high = plat_inb(AT_PIT_COUNTER0);
    plat_irq_restore(saved);
    return (uint16_t)(high << 8 | low);
}

}  // namespace

extern "C" int main(int, char**) {
    uint8_t midnight;
    const uint32_t start = ticks(&midnight);
    // Over more than one period of the BIOS's rate (55 ms): two tick changes,
    // or a bound on the reads should the count stand still.
    uint16_t top = 0;
    uint8_t seen = 0;
    uint32_t reads = 0;
    for (uint32_t last = start; seen < 2 && reads < MAX_READS; ++reads) {
        plat_idle();
        uint16_t c = counter0();
        if (c > top)
            top = c;
        uint8_t m;
        uint32_t now = ticks(&m);
        if (now != last)
            ++seen, last = now;
    }
    // The count as the program ends, right before what runs next.
    const uint32_t count = ticks(&midnight);
    print("bios");
    print_field_dec("ticks", count);
    print_field_dec("midnight", midnight);
    print_field_dec("pit0_top", top);
    if (seen < 2)
        print(" stopped");
    print("\n");
    return 0;
}
