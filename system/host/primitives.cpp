// The primitives of system/platform.h on the machine model.
#include <string>

#include "system/host/machine.h"
#include "system/platform.h"

uint8_t sys_inb(uint16_t port) {
    return host::machine().port_in(port);
}

void sys_outb(uint16_t port, uint8_t value) {
    host::machine().port_out(port, value);
}

void sys_cli(void) {
    host::machine().set_interrupt_flag(false);
}

void sys_sti(void) {
    host::machine().set_interrupt_flag(true);
}

uint16_t sys_irq_save(void) {
    host::Machine& m = host::machine();
    uint16_t flags = static_cast<uint16_t>(0x0002 | (m.interrupts_enabled() ? FLAG_INTERRUPT : 0));
    m.set_interrupt_flag(false);
    return flags;
}

void sys_irq_restore(uint16_t saved) {
    host::machine().set_interrupt_flag((saved & FLAG_INTERRUPT) != 0);
}

void sys_int(uint8_t vector, SysRegs* r) {
    host::machine().interrupt(vector, *r);
}

uint8_t sys_peekb(uint16_t seg, uint16_t off) {
    return host::machine().memory().peekb(seg, off);
}

uint16_t sys_peekw(uint16_t seg, uint16_t off) {
    return host::machine().memory().peekw(seg, off);
}

void sys_pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    host::machine().memory().pokeb(seg, off, value);
}

void sys_pokew(uint16_t seg, uint16_t off, uint16_t value) {
    host::machine().memory().pokew(seg, off, value);
}

uint16_t sys_program_segment(void) {
    return host::machine().psp_segment();
}

SysFar sys_near(const void* p, uint16_t size) {
    return host::machine().stage(p, size, nullptr);
}

SysFar sys_near_out(void* p, uint16_t size) {
    return host::machine().stage(p, size, p);
}

void sys_idle(void) {
    host::machine().idle();
}

void sys_stdout_write(const char* text) {
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n') {
            out.push_back('\r');  // text mode
        }
        out.push_back(*p);
    }
    host::machine().stdout_out(out);
}

void sys_exit(int code) {
    host::machine().end_program();
    throw host::ProgramExit{code};
}
