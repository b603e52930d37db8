// The port map of each machine kind: which chip answers at which port, and
// the lines that connect the chips (timer outputs, interrupt requests, the
// speaker).
#include "system/host/machine.h"

namespace host {

namespace {
constexpr int kPc98Cascade = 7;  // the PC-9801's slave sits on master line 7
constexpr int kAtCascade = 2;    // the PC/AT's on master line 2
}  // namespace

uint32_t Machine::tone_clock_hz() const {
    switch (kind_) {
        case MachineKind::kPc98:
            return 2457600;
        case MachineKind::kPc98_8MHz:
            return 1996800;
        case MachineKind::kDosV:
            return 1193180;
    }
    return 2457600;
}

void Machine::wire_devices() {
    const int beeper = is_pc98(kind_) ? 1 : 2;
    pit_.on_wave = [this, beeper](int counter, const Pit8253::Wave&) {
        if (counter == beeper) {
            speaker_changed();
        }
        if (counter == 0) {
            timer_edge_known_ = false;
        }
    };
    auto pit_ports = [this, beeper](uint16_t base, uint16_t step) {
        for (int i = 0; i < 3; ++i) {
            bind_port(
                static_cast<uint16_t>(base + i * step),
                [this, i] { return pit_.read_counter(i, now_); },
                [this, i, beeper](uint8_t v) {
                    pit_.write_counter(i, v, now_);
                    if (i == 0) {
                        timer_edge_known_ = false;  // a count for the playback timer
                    }
                    if (i == beeper && !pit_.counter(i).expect_high) {
                        beeper_setting_changed();  // a whole count is in
                    }
                });
        }
        bind_port(static_cast<uint16_t>(base + 3 * step), nullptr, [this](uint8_t v) {
            pit_.write_control(v, now_);
            timer_edge_known_ = false;
        });
    };
    auto pic_ports = [this](Pic8259& pic, uint16_t command, uint16_t data) {
        bind_port(
            command, [&pic] { return pic.read_command(); },
            [&pic](uint8_t v) { pic.write_command(v); });
        bind_port(
            data, [&pic] { return pic.read_mask(); }, [&pic](uint8_t v) { pic.write_mask(v); });
    };

    if (is_pc98(kind_)) {
        // 8259s: master at 00h/02h, slave at 08h/0Ah. The BIOS leaves the
        // timer, the vertical sync and every slave line masked.
        pic_ports(master_, 0x00, 0x02);
        pic_ports(slave_, 0x08, 0x0A);
        master_.write_mask(0x7D);
        slave_.write_mask(0xFF);
        // 8253 at 71h-77h (odd ports), and again at 3FD9h-3FDFh.
        pit_ports(0x71, 2);
        pit_ports(0x3FD9, 2);
        // System port 8255: port C read at 35h, bit set/reset at 37h.
        bind_port(
            0x35, [this] { return sysport_.port_c(); }, nullptr);
        bind_port(0x37, nullptr, [this](uint8_t v) {
            sysport_.write_control(v);
            speaker_changed();
            beeper_setting_changed();
        });
        // Bus-mouse interface: port C at 7FDDh, control at 7FDFh, rate at BFDBh.
        bind_port(
            0x7FD9, [this] { return mouse_.read_port_a(); }, nullptr);
        bind_port(
            0x7FDD, [this] { return mouse_.port_c(); },
            [this](uint8_t v) {
                mouse_.write_port_c(v);
                schedule_mouse();
            });
        // The CRT's vertical-sync interrupt is re-armed by any write to 64h.
        bind_port(0x64, nullptr, [this](uint8_t) { vsync_armed_ = true; });
        bind_port(0x7FDF, nullptr, [this](uint8_t v) {
            mouse_.write_control(v);
            schedule_mouse();
        });
        bind_port(0xBFDB, nullptr, [this](uint8_t v) {
            mouse_.write_rate(v);
            mouse_base_ = now_;
            mouse_count_ = 0;
            schedule_mouse();
        });
        schedule_mouse();
        vsync_next_ = vsync_time(1);
    } else {
        // 8259s at 20h/21h and A0h/A1h: the BIOS runs its timer and keyboard.
        pic_ports(master_, 0x20, 0x21);
        pic_ports(slave_, 0xA0, 0xA1);
        master_.write_mask(0xB8);
        slave_.write_mask(0x8F);
        pit_ports(0x40, 1);
        // Port 61h: bit 0 counter 2's gate, bit 1 speaker data; the upper bits
        // belong to the keyboard controller and read back as they are.
        bind_port(
            0x61, [this] { return port61_; },
            [this](uint8_t v) {
                port61_ = static_cast<uint8_t>((port61_ & 0xF0) | (v & 0x0F));
                pit_.set_gate(2, (v & 0x01) != 0, now_);
                speaker_changed();
                beeper_setting_changed();
            });
        // Real-time clock: index at 70h, data at 71h.
        bind_port(0x70, nullptr, [this](uint8_t v) { rtc_.write_index(v); });
        bind_port(
            0x71, [this] { return rtc_.read_data(); },
            [this](uint8_t v) {
                rtc_.write_data(v);
                schedule_rtc();
            });
        rtc_.on_interrupt = [this] { slave_.raise(0); };
        pit_.set_gate(2, false, now_);
    }
}

int Machine::cascade_line() const {
    return is_pc98(kind_) ? kPc98Cascade : kAtCascade;
}

uint8_t Machine::slave_base() const {
    return is_pc98(kind_) ? 0x10 : 0x70;
}

// The speaker hears the beeper counter's output through its gate.
void Machine::speaker_changed() {
    const Pit8253::Counter& c = pit_.counter(is_pc98(kind_) ? 1 : 2);
    bool open = is_pc98(kind_) ? sysport_.buzzer_on() : (port61_ & 0x02) != 0;
    BeeperSegment s{now_, 0, 0, 0};
    if (open) {
        const Pit8253::Wave& w = c.wave;
        s.start = std::max(now_, w.since);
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
    if (log_beeper_) {
        beeper_log_.push_back(s);
    }
    if (beeper_sink_) {
        beeper_sink_(s);
    }
}

void Machine::beeper_setting_changed() {
    if (!log_beeper_) {
        return;
    }
    BeeperEvent e{now_, beeper_divisor(), speaker_on()};
    // Writes at one instant make one event: the setting they leave.
    if (!beeper_events_.empty() && beeper_events_.back().time == e.time) {
        beeper_events_.pop_back();
    }
    if (beeper_events_.empty() || beeper_events_.back().divisor != e.divisor ||
        beeper_events_.back().gate != e.gate) {
        beeper_events_.push_back(e);
    }
}

bool Machine::speaker_on() const {
    if (is_pc98(kind_)) {
        return sysport_.buzzer_on();
    }
    return (port61_ & 0x03) == 0x03;
}

uint16_t Machine::beeper_divisor() const {
    return pit_.counter(is_pc98(kind_) ? 1 : 2).count;
}

}  // namespace host
