// The board: the chips of a machine kind, the port table that reaches them,
// the lines that connect them (timer outputs, interrupt requests) and the
// speaker they drive (system/host/wiring.cpp).
#pragma once

#include <cstdint>
#include <functional>

#include "system/host/clockwork.h"
#include "system/host/errors.h"
#include "system/host/fmboard.h"
#include "system/host/kind.h"
#include "system/host/mouse_driver.h"
#include "system/host/mouseif8255.h"
#include "system/host/pic8259.h"
#include "system/host/pit8253.h"
#include "system/host/port61.h"
#include "system/host/port_table.h"
#include "system/host/recorder.h"
#include "system/host/rtc146818.h"
#include "system/host/sysport8255.h"
#include "system/host/vsync.h"

namespace host {

// The speaker's output from `start` (a tick of the tone clock) on: a square
// wave of `period` ticks whose rising edges fall at phase + k * period, high
// for the first ceil(period / 2) ticks; or, with period 0, held at `level`.
struct BeeperSegment {
    uint64_t start;
    uint32_t period;
    uint64_t phase;
    uint8_t level;
    bool operator==(const BeeperSegment&) const = default;
};

class Machine;
class Processor;

class Board {
public:
    // The chips of `kind` on `clock`; `machine` holds the mouse driver's
    // resident code, `cpu` is told when the port trace starts or stops.
    Board(Machine& machine, MachineKind kind, Clockwork& clock, Processor& cpu, Errors& errors)
        : kind_(kind), clock_(clock), cpu_(cpu), errors_(errors), mouse_driver_(machine) {}
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Binds the chips to the clockwork and their lines, and maps their ports.
    void wire(const MachineConfig& config);

    uint8_t port_in(uint16_t port) {
        if (trace_ports_) {
            return port_in_traced(port);
        }
        const PortHandler& h = ports_.at(port);
        if (h.in == nullptr) {
            return no_port_in(port);
        }
        return h.in(h.chip, h.reg);
    }
    void port_out(uint16_t port, uint8_t value) {
        if (trace_ports_) {
            trace_port(true, port, value);
        }
        const PortHandler& h = ports_.at(port);
        if (h.out == nullptr) {
            no_port(port, true, value);
            return;
        }
        h.out(h.chip, h.reg, value);
    }
    PortTable& ports() { return ports_; }
    // Every port access from now on into the recorder (none without one),
    // for tests of port sequences.
    void trace_ports(bool on);
    bool tracing_ports() const { return trace_ports_; }
    void record_into(Recorder* recorder) { recorder_ = recorder; }

    // The chips
    Pic8259& master_pic() { return master_; }
    Pic8259& slave_pic() { return slave_; }
    Rtc146818& rtc() { return rtc_; }
    MouseInterface8255& mouse_interface() { return mouse_; }
    MouseDriver& mouse_driver() { return mouse_driver_; }
    Pit8253& pit() { return pit_; }
    uint8_t& port61() { return port61_.value(); }
    VerticalSync& vsync() { return vsync_; }
    // The FM board's OPN, at the same ports on both families.
    FmBoard& fm() { return fm_; }
    const Pic8259& master_pic() const { return master_; }
    const Pic8259& slave_pic() const { return slave_; }
    const Rtc146818& rtc() const { return rtc_; }
    const MouseInterface8255& mouse_interface() const { return mouse_; }
    const MouseDriver& mouse_driver() const { return mouse_driver_; }
    const Pit8253& pit() const { return pit_; }
    // The system port's port C (the PC-9801's buzzer bit among its bits).
    uint8_t system_port_c() const { return sysport_.port_c(); }
    // Frames of the PC-9801 display so far (vertical syncs).
    uint64_t frames() const { return vsync_.frames(); }
    bool vsync_armed() const { return vsync_.armed(); }
    // The master line the slave sits on, and the slave's first vector.
    int cascade_line() const { return kind_ == MachineKind::kDosV ? 2 : 7; }
    uint8_t slave_base() const { return kind_ == MachineKind::kDosV ? 0x70 : 0x10; }

    // The user's mouse: motion (right and down positive) and the buttons as
    // held: on the PC-9801 to the bus mouse, in its counts; on the PC/AT to
    // the mouse of the mouse driver, in mickeys (nowhere without the driver).
    void mouse_motion(int dx, int dy) {
        if (is_pc98(kind_)) {
            mouse_.move(dx, dy);
        } else {
            mouse_driver_.move(dx, dy);
        }
    }
    void mouse_buttons(bool left, bool right) {
        if (is_pc98(kind_)) {
            mouse_.set_buttons(left, right);
        } else {
            mouse_driver_.set_buttons(left, right);
        }
    }

    // The speaker, as the listener hears it: every change of its output.
    void set_beeper_sink(std::function<void(const BeeperSegment&)> sink) {
        beeper_sink_ = std::move(sink);
    }
    // The beeper as the program set it: gate open, and the divisor.
    bool speaker_on() const;
    uint16_t beeper_divisor() const;

private:
    void wire_pc98();
    void wire_pc_at(const MachineConfig& config);
    static void pit_output(void* board, int counter, bool count_written);
    static void speaker_wiring(void* board);
    void speaker_changed();
    void beeper_setting_changed();
    [[gnu::cold]] void no_port(uint16_t port, bool write, uint8_t value);
    [[gnu::cold]] uint8_t no_port_in(uint16_t port);
    uint8_t port_in_traced(uint16_t port);
    void trace_port(bool write, uint16_t port, uint8_t value);

    MachineKind kind_;
    Clockwork& clock_;
    Processor& cpu_;
    Errors& errors_;
    Recorder* recorder_ = nullptr;
    bool trace_ports_ = false;

    PortTable ports_;
    Pit8253 pit_;
    SystemPort8255 sysport_;
    SystemControlPortB port61_;
    Pic8259 master_;
    Pic8259 slave_;
    Rtc146818 rtc_;
    MouseInterface8255 mouse_;
    VerticalSync vsync_;
    FmBoard fm_;
    MouseDriver mouse_driver_;
    std::function<void(const BeeperSegment&)> beeper_sink_;
    BeeperSegment speaker_{0, 0, 0, 0};
};

}  // namespace host
