// The BIOS side of each machine kind: ROM words and BIOS data bytes, the
// vector table as the machine starts with it, and the BIOS services that
// machine detection probes.
#include "system/host/bios.h"

#include "system/host/board.h"
#include "system/host/processor.h"

namespace host {

namespace {

// PC-9801 BIOS data byte 0000:0501: bits 0-2 memory size (4: 640 KiB),
// bit 7 the 8 MHz series timer clock.
constexpr uint8_t kPc98MemorySize640k = 0x04;

// Vectors a PC-9801 routes to hardware lines: calling one as a service
// returns with every register as it was.
bool pc98_hardware_line(uint8_t v) {
    return v >= 0x08 && v <= 0x17;
}

// Vectors a PC/AT routes to hardware lines.
bool at_hardware_line(uint8_t v) {
    return (v >= 0x08 && v <= 0x0F) || (v >= 0x70 && v <= 0x77);
}

}  // namespace

Bios::Bios(MachineKind kind, Memory& memory, Processor& cpu, Board& board, Errors& errors)
    : kind_(kind), mem_(memory), cpu_(cpu), board_(board), errors_(errors) {
    if (is_pc98(kind_)) {
        uint8_t flag = kPc98MemorySize640k;
        if (kind_ == MachineKind::kPc98_8MHz) {
            flag |= PC98_0501_8MHZ;
        }
        mem_.pokeb(BIOS_DATA_SEG, PC98_BIOS_FLAG_0501, flag);
        probes_ = ProbeAnswers{};  // the video query goes unanswered
    } else {
        ProbeAnswers p;
        p.video_query_answers = true;
        p.multiplex_4f01_bx = 932;  // the DOS/V display answers with its code page
        p.video_5001_bx = 0x51;
        p.lead_byte_first = 0x81;
        p.display_device = true;
        probes_ = p;
        mem_.pokeb(AT_ROM_SEG, AT_ROM_MARK_OFF, 0x00);
        // A non-zero vector 7Dh, as the BIOS leaves it.
        mem_.pokew(0, VEC_7D * 4, 0xFF53);
        mem_.pokew(0, VEC_7D * 4 + 2, 0xF000);
    }
}

void Bios::install() {
    // The BIOS's handlers of the hardware lines end the interrupt at their
    // controllers. Called as a service (INT n), they return with every
    // register as it was.
    Pic8259& master = board_.master_pic();
    Pic8259& slave = board_.slave_pic();
    const uint8_t slave_base = board_.slave_base();
    for (int v = 0; v < 256; ++v) {
        auto vec = static_cast<uint8_t>(v);
        bool line = is_pc98(kind_) ? pc98_hardware_line(vec) : at_hardware_line(vec);
        if (!line) {
            continue;
        }
        bool on_slave = vec >= slave_base;
        int n = on_slave ? vec - slave_base : vec - 0x08;
        cpu_.install(vec, [&master, &slave, on_slave, n](SysRegs&) {
            if (on_slave && slave.in_service(n)) {
                slave.write_command(PIC_EOI);
                if (slave.isr() == 0) {
                    master.write_command(PIC_EOI);
                }
            } else if (!on_slave && master.in_service(n)) {
                master.write_command(PIC_EOI);
            }
        });
    }
    cpu_.install(VEC_MULTIPLEX, [this](SysRegs& r) { multiplex_service(r); });
    if (is_pc98(kind_)) {
        cpu_.install(0x18, [this](SysRegs& r) { crt_bios(r); });
    } else {
        cpu_.install(VEC_VIDEO, [this](SysRegs& r) { video_service(r); });
        cpu_.install(VEC_INT15, [this](SysRegs& r) { int15_service(r); });
        install_bios_timer();
    }
}

// The PC-9801 CRT BIOS, as far as the model has it: display mode sense and
// display on and off. Its own handling of the vertical sync leaves the
// interrupt unarmed, which is why a program that counts frames re-arms it
// after every call.
void Bios::crt_bios(SysRegs& r) {
    board_.vsync().disarm();
    switch (r.ax >> 8) {
        case 0x0B:  // sense the display mode: AL
            r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | 0x00);
            return;
        case 0x0C:  // display on
        case 0x0D:  // display off
            return;
        default:
            errors_.add("int 18h AH=" + hex(r.ax >> 8, 2) + "h: CRT BIOS function not modelled");
    }
}

void Bios::video_service(SysRegs& r) {
    if ((r.ax >> 8) == 0x0F) {
        if (probes_.video_query_answers) {
            r.ax = probes_.video_query_ax;
            r.bx &= 0x00FF;  // BH = the active page, 0
        }
        return;
    }
    if (r.ax == 0x5001) {
        if (probes_.video_5001_bx != 0) {
            r.bx = probes_.video_5001_bx;
        }
        return;
    }
    errors_.add("int 10h AX=" + hex(r.ax, 4) + "h" + ": video function not modelled");
}

void Bios::multiplex_service(SysRegs& r) {
    if (r.ax == 0x4F01) {
        if (probes_.multiplex_4f01_bx != 0) {
            r.bx = probes_.multiplex_4f01_bx;
        }
        return;
    }
    errors_.add("int 2Fh AX=" + hex(r.ax, 4) + "h" + ": multiplex function not modelled");
}

void Bios::int15_service(SysRegs& r) {
    if (r.ax == 0x4900) {
        if (probes_.int15_4900_answers) {
            r.flags &= static_cast<uint16_t>(~FLAG_CARRY);
            r.bx = static_cast<uint16_t>((r.bx & 0xFF00) | probes_.int15_4900_bl);
        } else if (!probes_.int15_4900_ignored) {
            r.flags |= FLAG_CARRY;
            r.ax = 0x8600;  // function not supported
        }
        return;
    }
    errors_.add("int 15h AX=" + hex(r.ax, 4) + "h" + ": system function not modelled");
}

}  // namespace host
