// The processor primitives on real DOS: port input and output, the
// interrupt flag, software interrupts and the idle call.
#include "system/dos/dosrt.h"

uint8_t plat_inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void plat_outb(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

void plat_cli(void) {
    asm volatile("cli" ::: "memory");
}

void plat_sti(void) {
    asm volatile("sti" ::: "memory");
}

uint16_t plat_irq_save(void) {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}

// POPF puts back the interrupt flag as saved; the other flags it loads are
// those of the compiled code at the save, which keeps nothing in them.
void plat_irq_restore(uint16_t saved) {
    asm volatile("pushw %0\n\tpopfw" : : "r"(saved) : "memory", "cc");
}

void plat_int(uint8_t vector, SysRegs* r) {
    dos_int_call(vector, r);
}

// The indirect far call reads the handler's address through a register:
// DS-relative, and DS = SS in the tiny model (an operand relative to the
// stack pointer would be off by the flags pushed first). The handler keeps
// every register, and its IRET pops the flags pushed here.
void plat_call_interrupt(SysFar handler) {
    const SysFar* at = &handler;
    asm volatile("pushfw\n\tcli\n\tlcallw *(%0)" : : "r"(at) : "memory", "cc");
}

// Nothing to wait for: the interrupts arrive by themselves.
void plat_idle(void) {}
