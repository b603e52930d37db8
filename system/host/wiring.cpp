// The port map of each machine family: which chip answers at which port, and
// the lines that connect the chips (timer outputs, interrupt requests, the
// speaker). Each chip gets its host (system/host/chip_host.h): the time,
// timers on the clockwork, and its interrupt line; a periodic device is one
// chip file plus its host and ports here. Timers due at one tick fire in the
// order the chips are bound. Ports where no chip answers are reported, and
// the port trace, when one is kept, goes to the recorder.
#include "system/host/board.h"
#include "system/host/processor.h"

namespace host {

namespace {

template <class Chip>
constexpr PortHandler::In kIn = &port_in<Chip, &Chip::port_read>;
template <class Chip>
constexpr PortHandler::Out kOut = &port_out<Chip, &Chip::port_write>;

// An 8259's command and mask ports, each straight to its register.
void map_pic(PortTable& p, uint16_t command, uint16_t mask, Pic8259& pic) {
    p.map(command, &pic, 0, &port_in_reg<Pic8259, &Pic8259::read_command>,
          &port_out_reg<Pic8259, &Pic8259::write_command>);
    p.map(mask, &pic, 1, &port_in_reg<Pic8259, &Pic8259::read_mask>,
          &port_out_reg<Pic8259, &Pic8259::write_mask>);
}

// The FM board: 188h the address (the status on reads), 18Ah the data.
void map_fm(PortTable& p, FmBoard& fm) {
    p.map(FM_ADDRESS_PORT, &fm, FmBoard::kAddress, kIn<FmBoard>, kOut<FmBoard>);
    p.map(FM_DATA_PORT, &fm, FmBoard::kData, kIn<FmBoard>, kOut<FmBoard>);
}

// The masks the BIOS leaves: on the PC-9801 every line but the keyboard's
// and the slave's, and every slave line; on the PC/AT every line but the
// timer's, the keyboard's, the slave's and the floppy disk's, and on its
// slave every line but 4-6 (the PS/2 mouse, the coprocessor, the hard disk).
constexpr uint8_t kPc98MasterMask = 0x7D;
constexpr uint8_t kPc98SlaveMask = 0xFF;
constexpr uint8_t kAtMasterMask = 0xB8;
constexpr uint8_t kAtSlaveMask = 0x8F;

}  // namespace

uint32_t tone_clock_of(MachineKind kind) {
    switch (kind) {
        case MachineKind::kPc98:
            return 2457600;
        case MachineKind::kPc98_8MHz:
            return 1996800;
        case MachineKind::kDosV:
            return 1193180;
    }
    return 2457600;
}

void Board::wire(const MachineConfig& config) {
    if (is_pc98(kind_)) {
        wire_pc98();
    } else {
        wire_pc_at(config);
    }
}

void Board::wire_pc98() {
    PortTable& p = ports_;
    // Counter 1 the beeper: the speaker hears it.
    pit_.bind(ChipHost{clock_, IrqLine{master_, PC98_TIMER_LINE}},
              Pit8253::Listener{&Board::pit_output, this, 1});
    mouse_.bind(ChipHost{clock_, IrqLine{slave_, PC98_MOUSE_LINE}});
    vsync_.bind(ChipHost{clock_, IrqLine{master_, PC98_VSYNC_LINE}});
    sysport_.bind(Hook{&Board::speaker_wiring, this});

    // 00h, 02h: master 8259 (command, mask); 08h, 0Ah: slave 8259.
    map_pic(p, PC98_PIC_MASTER_CMD, PC98_PIC_MASTER_MASK, master_);
    map_pic(p, PC98_PIC_SLAVE_CMD, PC98_PIC_SLAVE_MASK, slave_);
    // 35h, 37h: system port 8255 (port C read, bit set/reset).
    p.map(PC98_SYSPORT_C, &sysport_, 0, kIn<SystemPort8255>, nullptr);
    p.map(PC98_SYSPORT_CONTROL, &sysport_, 1, nullptr, kOut<SystemPort8255>);
    // 64h: the CRT's vertical-sync interrupt, re-armed by any write.
    p.map(PC98_VSYNC_REARM, &vsync_, 0, nullptr, kOut<VerticalSync>);
    // 71h-75h, 77h (odd ports): 8253 counters 0-2 and the control word;
    // 3FD9h-3FDDh, 3FDFh: the same 8253 again.
    for (uint16_t base : {uint16_t{PC98_PIT_COUNTER0}, uint16_t{PC98_PIT_COUNTER0_ALT}}) {
        p.map_range(base, 3, 2, &pit_, kIn<Pit8253>, kOut<Pit8253>);
        p.map(static_cast<uint16_t>(base + 6), &pit_, PIT_REG_CONTROL, nullptr, kOut<Pit8253>);
    }
    // 7FD9h-7FDFh (odd ports): bus-mouse 8255 (port A read, port C,
    // control); BFDBh: the mouse timer's rate.
    using Mouse = MouseInterface8255;
    p.map(PC98_MOUSE_PORT_A, &mouse_, Mouse::kPortA, kIn<Mouse>, nullptr);
    p.map(PC98_MOUSE_PORT_C, &mouse_, Mouse::kPortC, kIn<Mouse>, kOut<Mouse>);
    p.map(PC98_MOUSE_CONTROL, &mouse_, Mouse::kControl, nullptr, kOut<Mouse>);
    p.map(PC98_MOUSE_RATE, &mouse_, Mouse::kRate, nullptr, kOut<Mouse>);

    // The FM board's OPN, bound last (its timers after every other chip's):
    // on INT5, slave line 4, as the board comes set.
    fm_.bind(ChipHost{clock_, IrqLine{slave_, PC98_FM_LINE}});
    map_fm(p, fm_);

    // The BIOS leaves the timer, the vertical sync and every slave line masked.
    master_.write_mask(kPc98MasterMask);
    slave_.write_mask(kPc98SlaveMask);
}

void Board::wire_pc_at(const MachineConfig& config) {
    PortTable& p = ports_;
    // Counter 2 the beeper: the speaker hears it.
    pit_.bind(ChipHost{clock_, IrqLine{master_, AT_TIMER_LINE}},
              Pit8253::Listener{&Board::pit_output, this, 2});
    rtc_.bind(ChipHost{clock_, IrqLine{slave_, AT_RTC_LINE}});
    port61_.bind(ChipHost{clock_}, pit_, Hook{&Board::speaker_wiring, this});
    if (config.mouse_driver) {
        // The PS/2 mouse: interrupt request 12.
        mouse_driver_.install(IrqLine{slave_, AT_PS2_MOUSE_LINE}, config.mouse_driver_saves_state);
    }

    // 20h-21h: master 8259 (command, mask); A0h-A1h: slave 8259.
    map_pic(p, AT_PIC_MASTER_CMD, AT_PIC_MASTER_MASK, master_);
    map_pic(p, AT_PIC_SLAVE_CMD, AT_PIC_SLAVE_MASK, slave_);
    // 40h-42h: 8253 counters 0-2; 43h: the control word.
    p.map_range(AT_PIT_COUNTER0, 3, 1, &pit_, kIn<Pit8253>, kOut<Pit8253>);
    p.map(AT_PIT_CONTROL, &pit_, PIT_REG_CONTROL, nullptr, kOut<Pit8253>);
    // 61h: system control port B (counter 2's gate, the speaker data).
    p.map(AT_SPEAKER_PORT, &port61_, 0, kIn<SystemControlPortB>, kOut<SystemControlPortB>);
    // 70h-71h: real-time clock (index write, data).
    p.map(AT_RTC_INDEX, &rtc_, 0, nullptr, &port_out_reg<Rtc146818, &Rtc146818::write_index>);
    p.map(AT_RTC_DATA, &rtc_, 1, &port_in_reg<Rtc146818, &Rtc146818::read_data>, kOut<Rtc146818>);

    // The FM board's OPN, bound last: interrupt request 5.
    fm_.bind(ChipHost{clock_, IrqLine{master_, AT_FM_LINE}});
    map_fm(p, fm_);

    // The BIOS's power-on set-up of the 8253: counter 0 its timer, a square
    // wave of count 0 (65,536: 18.2 interrupts a second); counter 1 the
    // memory refresh, a rate generator of count 18 (15.085 us).
    pit_.port_write(PIT_REG_CONTROL, AT_PIT0_MODE);
    pit_.port_write(0, 0x00);  // low byte
    pit_.port_write(0, 0x00);  // high byte
    pit_.port_write(PIT_REG_CONTROL, AT_PIT1_REFRESH_MODE);
    pit_.port_write(1, AT_PIT1_REFRESH_COUNT);

    // The BIOS runs its timer and keyboard.
    master_.write_mask(kAtMasterMask);
    slave_.write_mask(kAtSlaveMask);
}

// The speaker

// The beeper counter's OUT (counter 1 on the PC-9801, 2 on the PC/AT).
void Board::pit_output(void* board, int, bool count_written) {
    auto* m = static_cast<Board*>(board);
    if (count_written) {
        m->beeper_setting_changed();
    } else {
        m->speaker_changed();
    }
}

// The speaker's gate (the system port's buzzer bit, port 61h).
void Board::speaker_wiring(void* board) {
    auto* m = static_cast<Board*>(board);
    m->speaker_changed();
    m->beeper_setting_changed();
}

// The speaker hears the beeper counter's output through its gate.
void Board::speaker_changed() {
    const Pit8253::Counter& c = pit_.counter(is_pc98(kind_) ? 1 : 2);
    bool open = is_pc98(kind_) ? sysport_.buzzer_on() : port61_.speaker_open();
    uint64_t now = clock_.now();
    BeeperSegment s{now, 0, 0, 0};
    if (open) {
        const Pit8253::Wave& w = c.wave;
        s.start = std::max(now, w.since);
        if (w.running && c.mode == 3) {
            s.period = w.period;
            s.phase = w.phase;
        } else {
            s.level = w.level;
        }
    }
    BeeperSegment same = s;
    same.start = speaker_.start;
    if (same == speaker_) {
        return;  // the same output goes on
    }
    speaker_ = s;
    if (beeper_sink_) {
        beeper_sink_(s);
    }
}

void Board::beeper_setting_changed() {
    if (recorder_ != nullptr) {
        recorder_->beeper_setting(
            Recorder::BeeperEvent{clock_.now(), beeper_divisor(), speaker_on()});
    }
}

bool Board::speaker_on() const {
    if (is_pc98(kind_)) {
        return sysport_.buzzer_on();
    }
    const uint8_t both = AT_SPEAKER_GATE | AT_SPEAKER_DATA;
    return (port61_.value() & both) == both;
}

uint16_t Board::beeper_divisor() const {
    return pit_.counter(is_pc98(kind_) ? 1 : 2).count;
}

// Ports

void Board::no_port(uint16_t port, bool write, uint8_t value) {
    if (write) {
        errors_.add(std::string("port ") + hex(port, 4) + "h write " + hex(value, 2) +
                    "h: no such port on " + kind_name(kind_));
    } else {
        errors_.add(std::string("port ") + hex(port, 4) + "h read: no such port on " +
                    kind_name(kind_));
    }
}

uint8_t Board::no_port_in(uint16_t port) {
    no_port(port, false, 0);
    return 0xFF;  // an open bus
}

uint8_t Board::port_in_traced(uint16_t port) {
    const PortHandler& h = ports_.at(port);
    uint8_t value = h.in == nullptr ? no_port_in(port) : h.in(h.chip, h.reg);
    trace_port(false, port, value);
    return value;
}

void Board::trace_port(bool write, uint16_t port, uint8_t value) {
    if (recorder_ != nullptr) {
        recorder_->ports.push_back(Recorder::PortAccess{write, port, value});
        recorder_->steps.push_back(
            Recorder::Step{write ? Recorder::Step::kOut : Recorder::Step::kIn, port, value,
                           cpu_.interrupts_enabled()});
    }
}

void Board::trace_ports(bool on) {
    trace_ports_ = on && recorder_ != nullptr;
    g_direct_ports = nullptr;
    cpu_.update_steady();
}

}  // namespace host
