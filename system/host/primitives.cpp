// The primitives of system/platform.h on the machine model (the two where
// control leaves the logic, waiting and ending, are in system/host/flow.cpp).
#include <string>

#include "system/host/machine.h"
#include "system/platform.h"

// Every primitive is a point where the main program's own code takes its
// time, time catches up and interrupts arrive.
static host::Machine& at_primitive() {
    host::Machine& m = host::machine();
    m.time().charge_code();
    m.cpu().poll();
    return m;
}

// The port primitives' other way: the machine has something to do first,
// traces ports, or has no chip at the port. Apart, so that the way straight
// to the chip is a leaf that jumps there.
[[gnu::noinline]] static uint8_t inb_slow(uint16_t port) {
    host::Machine& m = host::machine();
    if (!m.cpu().quiet()) {
        m.time().charge_code();
        m.cpu().poll();
    }
    return m.board().port_in(port);
}

[[gnu::noinline]] static void outb_slow(uint16_t port, uint8_t value) {
    host::Machine& m = host::machine();
    if (!m.cpu().quiet()) {
        m.time().charge_code();
        m.cpu().poll();
    }
    m.board().port_out(port, value);
}

uint8_t plat_inb(uint16_t port) {
    if (const host::PortTable* direct = host::g_direct_ports) {
        const host::PortHandler& h = direct->at(port);
        if (h.in != nullptr) {
            return h.in(h.chip, h.reg);
        }
    }
    return inb_slow(port);
}

void plat_outb(uint16_t port, uint8_t value) {
    if (const host::PortTable* direct = host::g_direct_ports) {
        const host::PortHandler& h = direct->at(port);
        if (h.out != nullptr) {
            h.out(h.chip, h.reg, value);
            return;
        }
    }
    outb_slow(port, value);
}

void plat_cli(void) {
    at_primitive().cpu().set_interrupt_flag(false);
}

void plat_sti(void) {
    host::Machine& m = at_primitive();
    m.cpu().set_interrupt_flag(true);
    m.cpu().deliver();
}

uint16_t plat_irq_save(void) {
    host::Machine& m = at_primitive();
    uint16_t flags =
        static_cast<uint16_t>(0x0002 | (m.cpu().interrupts_enabled() ? FLAG_INTERRUPT : 0));
    m.cpu().set_interrupt_flag(false);
    return flags;
}

void plat_irq_restore(uint16_t saved) {
    host::Machine& m = at_primitive();
    m.cpu().set_interrupt_flag((saved & FLAG_INTERRUPT) != 0);
    m.cpu().deliver();
}

// The service owes its own time (the main program's code around the call
// is in it).
void plat_int(uint8_t vector, SysRegs* r) {
    host::Machine& m = host::machine();
    m.cpu().poll();
    m.cpu().interrupt(vector, *r);
}

uint8_t plat_peekb(uint16_t seg, uint16_t off) {
    return at_primitive().memory().peekb(seg, off);
}

uint16_t plat_peekw(uint16_t seg, uint16_t off) {
    return at_primitive().memory().peekw(seg, off);
}

void plat_pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    at_primitive().memory().pokeb(seg, off, value);
}

void plat_pokew(uint16_t seg, uint16_t off, uint16_t value) {
    at_primitive().memory().pokew(seg, off, value);
}

uint16_t plat_program_segment(void) {
    return host::machine().dos().psp_segment();
}

SysFar plat_near(const void* p, uint16_t size) {
    return host::machine().dos().stage(p, size, nullptr);
}

SysFar plat_near_out(void* p, uint16_t size) {
    return host::machine().dos().stage(p, size, p);
}

SysFar plat_saved_crtbios_vector;
SysRegs plat_mouse_event_regs;

void plat_call_interrupt(SysFar handler) {
    SysRegs r{};
    at_primitive().cpu().call_far(handler, r);
}

// The program's interrupt routines: addresses near the top of its block,
// where the model runs the routine (every register of the interrupted code
// kept, as the entry stubs do on DOS), the logic's through its table.
SysFar plat_routine_entry(SysRoutine routine, const SysRoutineFn* table) {
    host::Machine& m = host::machine();
    SysFar at{m.dos().routine_offset(static_cast<int>(routine)), m.dos().psp_segment()};
    if (routine == SYS_ROUTINE_CRTBIOS) {
        // The CRT BIOS wrapper: the saved entry called as an interrupt is,
        // with the caller's registers; the vertical sync re-armed with the
        // BIOS's AL; its results back to the caller, the caller's flags as
        // they were at its INT.
        m.cpu().bind_routine(at, [&m](SysRegs& r) {
            uint16_t flags = r.flags;
            m.cpu().call_far(plat_saved_crtbios_vector, r);
            m.board().port_out(PC98_VSYNC_REARM, static_cast<uint8_t>(r.ax));
            r.flags = flags;
        });
        return at;
    }
    if (routine == SYS_ROUTINE_BREAK_IGNORE || routine == SYS_ROUTINE_BREAK_DEFAULT) {
        // DOS's Ctrl-Break call: carry clear goes on, carry set ends the program.
        bool end = routine == SYS_ROUTINE_BREAK_DEFAULT;
        m.cpu().bind_routine(at, [end](SysRegs& r) {
            r.flags = static_cast<uint16_t>(end ? (r.flags | FLAG_CARRY) : (r.flags & ~FLAG_CARRY));
        });
        return at;
    }
    // The logic's routine, called through its entry in the table.
    void* entry = const_cast<SysRoutineFn*>(&table[routine]);
    if (routine == SYS_ROUTINE_MOUSE_EVENT) {
        // Far called by the mouse driver with the event in the registers.
        m.cpu().bind_routine(at, host::Processor::Routine{[](void* fn, SysRegs& r) {
                                                              plat_mouse_event_regs = r;
                                                              (*static_cast<SysRoutineFn*>(fn))();
                                                          },
                                                          entry});
        return at;
    }
    m.cpu().bind_routine(
        at, host::Processor::Routine{
                [](void* fn, SysRegs&) { (*static_cast<SysRoutineFn*>(fn))(); }, entry});
    return at;
}

void plat_stdout_write(const char* text) {
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n') {
            out.push_back('\r');  // text mode
        }
        out.push_back(*p);
    }
    host::machine().dos().stdout_out(out);
}
