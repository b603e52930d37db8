// isrstub.exe: the interrupt entry stub of system/dos/isr.h at work. A
// routine is put on a spare vector and reached with INT twice: once from a
// foreign stack (SS:SP in a DOS memory block, every register loaded with a
// known value, the direction flag set) and once from the program's own
// stack. The routine notes where it ran and then overwrites every general
// register and FS, GS.
//
//   foreign stack: ran=1 private_stack=yes segments=ours df=0 registers=kept flags=kept
//                  stack=kept foreign_bytes=46
//   own stack: ran=1 private_stack=no segments=ours df=0 registers=kept flags=kept stack=kept
//   isrstub: ok
//
// foreign_bytes is how deep the foreign stack was used: 6 bytes of the INT,
// 32 of the saved general registers and 8 of the segment registers; the
// routine itself runs on the private stack. Exit code 0 when all is as
// above, 1 otherwise.
#include "print.h"
#include "system/dos/dosrt.h"
#include "system/dos/isr.h"

enum {
    PROBE_VECTOR = 0x66,       // a user vector; kept for the length of one INT
    FOREIGN_PARAS = 0x100,     // the foreign stack's DOS block: 4 KiB
    FOREIGN_TOP = 0x1000,      // SP on the foreign stack
    FOREIGN_MARK = 0xC3,       // fill of the foreign stack
    FRAME_BYTES = 6 + 32 + 8,  // INT frame, PUSHAD, four segment registers
    FLAG_DIRECTION = 0x0400
};

// Values loaded before the INT, and what was found after it (isr_probe_int).
// General registers in the order EAX ECX EDX EBX ESI EDI EBP; segment
// registers DS ES FS GS.
extern "C" {
uint32_t probe_regs_in[7] = {0x01234567, 0x13579BDF, 0x2468ACE0, 0x89ABCDEF,
                             0x0F1E2D3C, 0x4B5A6978, 0x7E8D9CAB};
uint16_t probe_segs_in[4] = {0x1234, 0x2345, 0x3456, 0x4567};
volatile uint32_t probe_regs_out[7];
volatile uint16_t probe_segs_out[4];
volatile uint16_t probe_flags_in, probe_flags_out;
volatile uint16_t probe_ss_in, probe_ss_out;
volatile uint32_t probe_esp_in, probe_esp_out;
volatile uint16_t probe_home_ss;
volatile uint32_t probe_home_esp;

// INT PROBE_VECTOR with the values above, on the stack foreign_seg:FOREIGN_TOP
// (on the caller's own stack when foreign_seg is 0).
DOS_CDECL void isr_probe_int(uint32_t foreign_seg);
}

asm(".pushsection .text.isr_probe_int,\"ax\",@progbits\n"
    "  .globl isr_probe_int\n"
    "isr_probe_int:\n"
    "  pushal\n"
    "  pushw %ds\n"
    "  pushw %es\n"
    "  pushw %fs\n"
    "  pushw %gs\n"
    "  movl  44(%esp), %eax\n"  // foreign_seg, above 40 bytes saved and the return
    "  movw  %ss, probe_home_ss\n"
    "  movl  %esp, probe_home_esp\n"
    "  testw %ax, %ax\n"
    "  jz    1f\n"
    "  movw  %ax, %ss\n"
    "  movl  $0x1000, %esp\n"  // FOREIGN_TOP
    "1:\n"
    "  movw  %ss, probe_ss_in\n"
    "  movl  %esp, probe_esp_in\n"
    "  movl  probe_regs_in+0, %eax\n"
    "  movl  probe_regs_in+4, %ecx\n"
    "  movl  probe_regs_in+8, %edx\n"
    "  movl  probe_regs_in+12, %ebx\n"
    "  movl  probe_regs_in+16, %esi\n"
    "  movl  probe_regs_in+20, %edi\n"
    "  movl  probe_regs_in+24, %ebp\n"
    "  movw  probe_segs_in+2, %es\n"
    "  movw  probe_segs_in+4, %fs\n"
    "  movw  probe_segs_in+6, %gs\n"
    "  movw  probe_segs_in+0, %ds\n"  // last: the loads above go through DS
    "  std\n"
    "  pushfw\n"
    "  popw  %cs:probe_flags_in\n"
    "  int   $0x66\n"  // PROBE_VECTOR
    "  pushfw\n"
    "  popw  %cs:probe_flags_out\n"
    "  cld\n"
    "  movl  %eax, %cs:probe_regs_out+0\n"
    "  movl  %ecx, %cs:probe_regs_out+4\n"
    "  movl  %edx, %cs:probe_regs_out+8\n"
    "  movl  %ebx, %cs:probe_regs_out+12\n"
    "  movl  %esi, %cs:probe_regs_out+16\n"
    "  movl  %edi, %cs:probe_regs_out+20\n"
    "  movl  %ebp, %cs:probe_regs_out+24\n"
    "  movw  %ds, %cs:probe_segs_out+0\n"
    "  movw  %es, %cs:probe_segs_out+2\n"
    "  movw  %fs, %cs:probe_segs_out+4\n"
    "  movw  %gs, %cs:probe_segs_out+6\n"
    "  movw  %ss, %cs:probe_ss_out\n"
    "  movl  %esp, %cs:probe_esp_out\n"
    "  movw  %cs:probe_home_ss, %ss\n"
    "  movl  %cs:probe_home_esp, %esp\n"
    "  popw  %gs\n"
    "  popw  %fs\n"
    "  popw  %es\n"
    "  popw  %ds\n"
    "  popal\n"
    "  retl\n"
    ".popsection\n");
static_assert(FOREIGN_TOP == 0x1000 && PROBE_VECTOR == 0x66, "values in the assembly above");

namespace {

// What the routine saw.
struct Seen {
    uint16_t runs, ss, ds, es, flags;
    uint32_t esp;
};
volatile Seen seen;

void probe_routine() {
    uint16_t ss, ds, es, flags;
    uint32_t esp;
    asm volatile(
        "movw %%ss, %0\n\tmovw %%ds, %1\n\tmovw %%es, %2\n\t"
        "pushfw\n\tpopw %3\n\tmovl %%esp, %4"
        : "=r"(ss), "=r"(ds), "=r"(es), "=r"(flags), "=r"(esp));
    seen.runs = (uint16_t)(seen.runs + 1);
    seen.ss = ss;
    seen.ds = ds;
    seen.es = es;
    seen.flags = flags;
    seen.esp = esp;
    // Leave nothing of the interrupted code's registers for the stub to find.
    asm volatile(
        "movl $0xA5A5A5A5, %%eax\n\tmovl %%eax, %%ebx\n\tmovl %%eax, %%ecx\n\t"
        "movl %%eax, %%edx\n\tmovl %%eax, %%esi\n\tmovl %%eax, %%edi\n\t"
        "movw %%ax, %%fs\n\tmovw %%ax, %%gs" ::
            : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory");
}

}  // namespace

DOS_ISR_DECL(probe_isr);
DOS_ISR_STUB(probe_isr, probe_routine, 256);

namespace {

bool check(const char* name, bool good, const char* yes = "kept", const char* no = "CHANGED") {
    print_field(name, good ? yes : no);
    return good;
}

// The deepest byte of the foreign stack that is no longer the fill.
uint16_t foreign_depth(uint16_t seg) {
    uint16_t off = 0;
    while (off < FOREIGN_TOP && plat_peekb(seg, off) == FOREIGN_MARK) {
        ++off;
    }
    return (uint16_t)(FOREIGN_TOP - off);
}

bool run_case(const char* label, uint16_t foreign_seg) {
    const uint16_t ours = plat_program_segment();
    seen.runs = 0;
    if (foreign_seg) {
        for (uint16_t off = 0; off < FOREIGN_TOP; ++off) {
            plat_pokeb(foreign_seg, off, FOREIGN_MARK);
        }
    }

    const uint16_t saved = plat_irq_save();
    const uint16_t old_off = plat_peekw(0, PROBE_VECTOR * 4);
    const uint16_t old_seg = plat_peekw(0, PROBE_VECTOR * 4 + 2);
    plat_pokew(0, PROBE_VECTOR * 4, (uint16_t)(uintptr_t)&probe_isr);
    plat_pokew(0, PROBE_VECTOR * 4 + 2, ours);
    isr_probe_int(foreign_seg);
    plat_pokew(0, PROBE_VECTOR * 4, old_off);
    plat_pokew(0, PROBE_VECTOR * 4 + 2, old_seg);
    plat_irq_restore(saved);

    const uintptr_t esp = seen.esp;
    bool on_private = esp > (uintptr_t)probe_isr_stack && esp <= (uintptr_t)probe_isr_stack_top;
    bool on_main = esp > (uintptr_t)__stack_bottom && esp < probe_esp_in;
    bool regs = true;
    for (int i = 0; i < 7; ++i) {
        regs = regs && probe_regs_out[i] == probe_regs_in[i];
    }
    for (int i = 0; i < 4; ++i) {
        regs = regs && probe_segs_out[i] == probe_segs_in[i];
    }

    print(label);
    print(":");
    print_field_dec("ran", seen.runs);
    bool ok = seen.runs == 1;
    ok &= check("private_stack", foreign_seg ? on_private : on_main, foreign_seg ? "yes" : "no",
                "WRONG");
    ok &=
        check("segments", seen.ss == ours && seen.ds == ours && seen.es == ours, "ours", "FOREIGN");
    ok &= check("df", (seen.flags & FLAG_DIRECTION) == 0, "0", "1");
    ok &= check("registers", regs);
    ok &=
        check("flags", probe_flags_out == probe_flags_in && (probe_flags_in & FLAG_DIRECTION) != 0);
    ok &= check("stack", probe_ss_out == probe_ss_in && probe_esp_out == probe_esp_in);
    if (foreign_seg) {
        uint16_t depth = foreign_depth(foreign_seg);
        print_field_dec("foreign_bytes", depth);
        ok &= depth == FRAME_BYTES;
    }
    print("\n");
    return ok;
}

}  // namespace

int main(int, char**) {
    SysRegs r = {};
    r.ax = 0x4800;  // allocate memory: BX paragraphs
    r.bx = FOREIGN_PARAS;
    plat_int(0x21, &r);
    if (r.flags & FLAG_CARRY) {
        print("isrstub: no memory for the foreign stack\n");
        return 1;
    }
    const uint16_t foreign = r.ax;

    bool ok = run_case("foreign stack", foreign);
    ok &= run_case("own stack", 0);

    r = SysRegs{};
    r.ax = 0x4900;  // free the block at ES
    r.es = foreign;
    r.ds = plat_program_segment();
    plat_int(0x21, &r);

    print(ok ? "isrstub: ok\n" : "isrstub: FAIL\n");
    return ok ? 0 : 1;
}
