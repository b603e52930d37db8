// vectors.exe: runs the program (app_main, with this program's arguments)
// between two looks at the interrupt vector table and the interrupt
// controllers' masks, so that a test can see what a run leaves behind.
//
//   vectors before: sum=1A2B3C4D 08=F000:FEA5 0A=... 15=... 18=... 23=... 70=... masks=B8/BF
//   ... the program's own output ...
//   vectors after: sum=... 08=... masks=...
//   vector 23 changed 0123:4567 -> 1234:0AF0
//   vectors changed=1 stack_used=1234
//
// The "after" lines come from an exit function, so they appear on every way
// out of the program. Vector 23h is the Ctrl-Break handler: the program puts
// its own there at the end, and DOS puts the parent's back when the program
// ends. The masks are those of the PC-9801 (ports 02h and 0Ah) or of the
// PC/AT (ports 21h and A1h), as machine detection says.
#include "app/app.h"
#include "print.h"
#include "system/dos/dosrt.h"

namespace {

enum { VECTOR_WORDS = 512 };

struct Snapshot {
    uint16_t words[VECTOR_WORDS];  // offset, segment of vectors 00h..FFh
    uint8_t master_mask;
    uint8_t slave_mask;
};

Snapshot before;
Snapshot after;

const uint8_t SHOWN[] = {0x08, 0x0A, 0x15, 0x18, 0x23, 0x70};

void take(Snapshot* s) {
    const bool at = (sys_machine_flags & MACHINE_DOSV) != 0;
    uint16_t saved = plat_irq_save();
    for (uint16_t i = 0; i < VECTOR_WORDS; ++i) {
        s->words[i] = plat_peekw(0, (uint16_t)(i * 2));
    }
    s->master_mask = plat_inb(at ? 0x21 : 0x02);
    s->slave_mask = plat_inb(at ? 0xA1 : 0x0A);
    plat_irq_restore(saved);
}

void print_vector(const Snapshot& s, unsigned v) {
    print_hex(s.words[v * 2 + 1], 4);
    print(":");
    print_hex(s.words[v * 2], 4);
}

void show(const char* label, const Snapshot& s) {
    uint32_t sum = 0;
    for (uint16_t w : s.words) {
        sum = ((sum << 5) | (sum >> 27)) ^ w;
    }
    print("vectors ");
    print(label);
    print_field_hex("sum", sum, 8);
    for (uint8_t v : SHOWN) {
        print(" ");
        print_hex(v, 2);
        print("=");
        print_vector(s, v);
    }
    print_field_hex("masks", s.master_mask, 2);
    print("/");
    print_hex(s.slave_mask, 2);
    print("\n");
}

void report_after(void) {
    take(&after);
    show("after:", after);
    unsigned changed = 0;
    for (unsigned v = 0; v < 256; ++v) {
        if (before.words[v * 2] == after.words[v * 2] &&
            before.words[v * 2 + 1] == after.words[v * 2 + 1]) {
            continue;
        }
        ++changed;
        print("vector ");
        print_hex(v, 2);
        print(" changed ");
        print_vector(before, v);
        print(" -> ");
        print_vector(after, v);
        print("\n");
    }
    print("vectors");
    print_field_dec("changed", changed);
    print_field_dec("stack_used", dos_stack_used());
    print("\n");
}

}  // namespace

int main(int argc, char** argv) {
    sys_detect_machine();
    take(&before);
    show("before:", before);
    dos_atexit(report_after);
    return app_main(argc, argv);
}
