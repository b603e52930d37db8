// The machine model's board: the parts built and wired in their order, the
// recorder attached, the state check, and the current machine.
#include "system/host/machine.h"

#include <cstdio>
#include <cstring>

namespace host {

std::string hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

const char* kind_name(MachineKind kind) {
    switch (kind) {
        case MachineKind::kPc98:
            return "pc98";
        case MachineKind::kPc98_8MHz:
            return "pc98-8mhz";
        case MachineKind::kDosV:
            return "dosv";
    }
    return "?";
}

std::optional<MachineKind> parse_kind(std::string_view name) {
    for (MachineKind k : {MachineKind::kPc98, MachineKind::kPc98_8MHz, MachineKind::kDosV}) {
        if (name == kind_name(k)) {
            return k;
        }
    }
    return std::nullopt;
}

bool is_pc98(MachineKind kind) {
    return kind != MachineKind::kDosV;
}

Machine::Machine(MachineKind kind, MachineConfig config)
    : kind_(kind),
      time_(tone_clock_of(kind), cpu_),
      board_(*this, kind, time_.clock(), cpu_, errors_),
      cpu_(*this, mem_, board_, time_, dos_, errors_),
      bios_(kind, mem_, cpu_, board_, errors_),
      dos_(mem_, cpu_, time_, bios_, errors_) {
    bios_.install();
    dos_.install();
    board_.wire(config);
    time_.start_host_events();
    dos_.setup_program(config);
}

Machine::~Machine() {
    if (g_current_machine == this) {
        g_current_machine = nullptr;
        g_direct_ports = nullptr;
    }
}

Recorder& Machine::attach_recorder() {
    if (!recorder_) {
        recorder_ = std::make_unique<Recorder>();
        board_.record_into(recorder_.get());
        cpu_.record_into(recorder_.get());
        dos_.record_into(recorder_.get());
    }
    return *recorder_;
}

// State

Machine::State Machine::snapshot() const {
    State s{};
    for (int v = 0; v < 256; ++v) {
        SysFar a = cpu_.vector(static_cast<uint8_t>(v));
        s.vectors[v] = (uint32_t{a.seg} << 16) | a.off;
    }
    s.blocks = dos_.dos_memory().blocks();
    s.open_files = dos_.files().open_count();
    s.interrupt_flag = cpu_.interrupts_enabled();
    s.master_mask = board_.master_pic().imr();
    s.slave_mask = board_.slave_pic().imr();
    s.rtc_a = board_.rtc().reg(0x0A);
    s.rtc_b = board_.rtc().reg(0x0B);
    if (!is_pc98(kind_)) {
        s.pit0_mode = board_.pit().counter(0).mode;  // the BIOS's timer
        s.pit0_count = board_.pit().counter(0).count;
    }
    s.mouse_handler =
        (uint32_t{board_.mouse_driver().handler().seg} << 16) | board_.mouse_driver().handler().off;
    s.mouse_mask = board_.mouse_driver().call_mask();
    s.mouse_mode = board_.mouse_interface().mode();
    s.mouse_port_c = board_.mouse_interface().port_c();
    s.mouse_rate = board_.mouse_interface().rate();
    s.system_port_c = board_.system_port_c();
    return s;
}

std::string Machine::describe_difference(const State& before, const State& after) const {
    std::string out;
    for (int v = 0; v < 256; ++v) {
        if (before.vectors[v] != after.vectors[v]) {
            out += "vector " + hex(static_cast<unsigned>(v), 2) +
                   "h: " + hex(before.vectors[v], 8) + " -> " + hex(after.vectors[v], 8) + "\n";
        }
    }
    if (before.open_files != after.open_files) {
        out += "open files: " + std::to_string(before.open_files) + " -> " +
               std::to_string(after.open_files) + "\n";
    }
    if (before.interrupt_flag != after.interrupt_flag) {
        out += std::string("interrupt flag: ") + (after.interrupt_flag ? "on" : "off") + "\n";
    }
    auto byte = [&out](const char* what, uint8_t a, uint8_t b) {
        if (a != b) {
            out += std::string(what) + ": " + hex(a, 2) + " -> " + hex(b, 2) + "\n";
        }
    };
    byte("master mask", before.master_mask, after.master_mask);
    byte("slave mask", before.slave_mask, after.slave_mask);
    byte("clock register A", before.rtc_a, after.rtc_a);
    byte("clock register B", before.rtc_b, after.rtc_b);
    byte("counter 0 mode", before.pit0_mode, after.pit0_mode);
    if (before.pit0_count != after.pit0_count) {
        out += "counter 0 count: " + hex(before.pit0_count, 4) + " -> " + hex(after.pit0_count, 4) +
               "\n";
    }
    if (before.mouse_handler != after.mouse_handler || before.mouse_mask != after.mouse_mask) {
        out += "mouse event handler: " + hex(before.mouse_handler, 8) + " mask " +
               hex(before.mouse_mask, 4) + " -> " + hex(after.mouse_handler, 8) + " mask " +
               hex(after.mouse_mask, 4) + "\n";
    }
    byte("bus-mouse mode", before.mouse_mode, after.mouse_mode);
    byte("bus-mouse port C", before.mouse_port_c, after.mouse_port_c);
    byte("bus-mouse rate", before.mouse_rate, after.mouse_rate);
    byte("system port C", before.system_port_c, after.system_port_c);
    if (before.blocks != after.blocks) {
        auto list = [](const std::vector<MemoryBlock>& blocks) {
            std::string s;
            for (const MemoryBlock& b : blocks) {
                s += " " + hex(b.segment, 4) + "+" + hex(b.paras, 4) + (b.owner ? "" : "(free)");
            }
            return s;
        };
        out += "memory blocks:" + list(before.blocks) + "\n       now:" + list(after.blocks) + "\n";
    }
    return out;
}

// The current machine

Machine* g_current_machine = nullptr;
PortTable* g_direct_ports = nullptr;

void no_machine() {
    std::fputs("warbloom: no machine model is current\n", stderr);
    std::abort();
}

bool has_machine() {
    return g_current_machine != nullptr;
}

CurrentMachine::CurrentMachine(Machine& m) : previous_(g_current_machine) {
    g_current_machine = &m;
    g_direct_ports = nullptr;
}

CurrentMachine::~CurrentMachine() {
    g_current_machine = previous_;
    g_direct_ports = nullptr;
}

}  // namespace host
