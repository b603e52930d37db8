// The machine model's core: program layout, interrupt dispatch through the
// vector table, ports, console and standard output, errors, state check.
#include "system/host/machine.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// The model's ROM stubs: vector v's own service sits at F800:(v * 4).
constexpr uint16_t kServiceSeg = 0xF800;

// The program's layout in conventional memory, as DOS leaves it: an
// environment block, then the program's own block with its PSP.
constexpr uint16_t kFirstMcb = 0x0700;
constexpr uint16_t kEnvParas = 0x0010;
// Offset in the program's segment where data handed to DOS is staged.
constexpr uint16_t kStageBase = 0x0100;

}  // namespace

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
    : kind_(kind), clock_(tone_clock_of(kind)) {
    console_cost_ = console_char_ticks(clock_.tone_hz());
    setup_bios();
    install_services();
    wire_devices(config);
    host_timer_ = clock_.add_timer(&Machine::host_events_due, this);
    setup_program(config);
}

Machine::~Machine() {
    if (g_current_machine == this) {
        g_current_machine = nullptr;
        g_direct_ports = nullptr;
    }
}

void Machine::setup_program(const MachineConfig& config) {
    if (config.memory_top <= kFirstMcb + 1 + kEnvParas + 1 + config.program_paras) {
        throw std::invalid_argument("memory_top leaves no room for the program");
    }
    dos_memory_.reset(kFirstMcb, config.memory_top);
    uint16_t largest = 0;
    const uint16_t future_psp = kFirstMcb + 1 + kEnvParas + 1;
    uint16_t env = dos_memory_.allocate(kEnvParas, future_psp, &largest);
    psp_ = dos_memory_.allocate(config.program_paras, future_psp, &largest);
    program_paras_ = config.program_paras;

    // Environment: no variables, then the count word and the program's path.
    mem_.pokeb(env, 0, 0);
    mem_.pokew(env, 1, 1);
    for (size_t i = 0; i < sizeof kProgramPath; ++i) {
        mem_.pokeb(env, static_cast<uint16_t>(3 + i), static_cast<uint8_t>(kProgramPath[i]));
    }
    // PSP: INT 20h, the paragraph after the block, the environment, an
    // empty command tail.
    mem_.pokew(psp_, 0x00, 0x20CD);
    mem_.pokew(psp_, 0x02, static_cast<uint16_t>(psp_ + program_paras_));
    mem_.pokew(psp_, 0x2C, env);
    // The parent's terminate, Ctrl-Break and critical-error vectors, which
    // DOS puts back when the program ends.
    for (int i = 0; i < 3; ++i) {
        SysFar v = vector(static_cast<uint8_t>(0x22 + i));
        mem_.pokew(psp_, static_cast<uint16_t>(0x0A + 4 * i), v.off);
        mem_.pokew(psp_, static_cast<uint16_t>(0x0C + 4 * i), v.seg);
    }
    mem_.pokeb(psp_, 0x80, 0);
    mem_.pokeb(psp_, 0x81, 0x0D);
}

// Interrupts

SysFar Machine::service_address(uint8_t v) {
    return SysFar{static_cast<uint16_t>(v * 4), kServiceSeg};
}

void Machine::set_vector(uint8_t v, SysFar address) {
    mem_.pokew(0, static_cast<uint16_t>(v * 4), address.off);
    mem_.pokew(0, static_cast<uint16_t>(v * 4 + 2), address.seg);
}

void Machine::bind_routine(SysFar address, Service service) {
    Bound& bound = rebind(address);
    bound.service = std::move(service);
    // The node, and so the service, stays where it is while it is bound.
    bound.routine =
        Routine{[](void* held, SysRegs& r) { (*static_cast<Service*>(held))(r); }, &bound.service};
}

void Machine::bind_routine(SysFar address, Routine routine) {
    rebind(address).routine = routine;
}

// The entry for `address`, emptied, the vectors' routines to be found again.
Machine::Bound& Machine::rebind(SysFar address) {
    Bound& bound = routines_[Memory::linear(address.seg, address.off)];
    bound = Bound{};
    routine_cache_.fill(RoutineCache{});
    mem_.pokeb(address.seg, address.off, 0xCF);  // IRET, for anyone who looks
    return bound;
}

// The routine at vector `vector_number`'s address `far` (offset, then
// segment), once the vector's cached routine is not the one: looked up by
// its linear address.
Machine::Routine Machine::find_routine(uint8_t vector_number, uint32_t far) {
    RoutineCache& cache = routine_cache_[vector_number];
    auto found = routines_.find(
        Memory::linear(static_cast<uint16_t>(far >> 16), static_cast<uint16_t>(far)));
    cache.far = far;
    cache.routine = found == routines_.end() ? Routine{} : found->second.routine;
    return cache.routine;
}

void Machine::call_far(SysFar address, SysRegs& r) {
    auto it = routines_.find(Memory::linear(address.seg, address.off));
    if (it == routines_.end()) {
        error("call " + hex(address.seg, 4) + ":" + hex(address.off, 4) +
              ": no code the model has there");
        return;
    }
    bool was = interrupt_flag_;
    interrupt_flag_ = false;
    it->second.routine(r);
    interrupt_flag_ = was;
}

void Machine::interrupt_slow(uint8_t vector_number) {
    no_routine("int ", vector_number, vector(vector_number));
}

// Ports

void Machine::no_port(uint16_t port, bool write, uint8_t value) {
    if (write) {
        error(std::string("port ") + hex(port, 4) + "h write " + hex(value, 2) +
              "h: no such port on " + kind_name(kind_));
    } else {
        error(std::string("port ") + hex(port, 4) + "h read: no such port on " + kind_name(kind_));
    }
}

uint8_t Machine::no_port_in(uint16_t port) {
    no_port(port, false, 0);
    return 0xFF;  // an open bus
}

uint8_t Machine::port_in_traced(uint16_t port) {
    const PortHandler& h = ports_.at(port);
    uint8_t value = h.in == nullptr ? no_port_in(port) : h.in(h.chip, h.reg);
    trace_port(false, port, value);
    return value;
}

void Machine::no_routine(const char* how, uint8_t vector_number, SysFar target) {
    error(how + hex(vector_number, 2) + "h: vector " + hex(target.seg, 4) + ":" +
          hex(target.off, 4) + " leads to no code the model has");
}

void Machine::trace_port(bool write, uint16_t port, uint8_t value) {
    port_trace_.push_back(PortAccess{write, port, value});
}

// Console and standard output

void Machine::console_out(uint8_t byte) {
    owed_ += console_cost_;
    if (keep_output_) {
        console_.push_back(static_cast<char>(byte));
    }
    if (console_sink_) {
        console_sink_(byte);
    }
}

void Machine::stdout_out(std::string_view bytes) {
    if (keep_output_) {
        stdout_.append(bytes);
    }
    if (stdout_sink_) {
        stdout_sink_(bytes);
    }
}

// Data handed to DOS

SysFar Machine::stage(const void* src, uint16_t size, void* copy_back) {
    uint32_t room = uint32_t{program_paras_} * 16 - kRoutineArea;
    if (uint32_t{kStageBase} + stage_next_ + size > room) {
        error("staging: " + std::to_string(size) + " bytes do not fit the program's block");
        stage_next_ = 0;
    }
    uint16_t off = static_cast<uint16_t>(kStageBase + stage_next_);
    std::memcpy(mem_.at(Memory::linear(psp_, off)), src, size);
    staged_.push_back(Staged{off, size, copy_back});
    stage_next_ = static_cast<uint16_t>(stage_next_ + size);
    return SysFar{off, psp_};
}

void Machine::unpack_staged() {
    for (const Staged& s : staged_) {
        if (s.copy_back != nullptr) {
            std::memcpy(s.copy_back, mem_.at(Memory::linear(psp_, s.off)), s.size);
        }
    }
    staged_.clear();
    stage_next_ = 0;
}

// Errors and state

void Machine::error(std::string what) {
    errors_.push_back(std::move(what));
}

Machine::State Machine::snapshot() const {
    State s{};
    for (int v = 0; v < 256; ++v) {
        SysFar a = vector(static_cast<uint8_t>(v));
        s.vectors[v] = (uint32_t{a.seg} << 16) | a.off;
    }
    s.blocks = dos_memory_.blocks();
    s.open_files = files_.open_count();
    s.interrupt_flag = interrupt_flag_;
    s.master_mask = master_.imr();
    s.slave_mask = slave_.imr();
    s.rtc_a = rtc_.reg(0x0A);
    s.rtc_b = rtc_.reg(0x0B);
    if (!is_pc98(kind_)) {
        s.pit0_mode = pit_.counter(0).mode;  // the BIOS's timer
        s.pit0_count = pit_.counter(0).count;
    }
    s.mouse_handler = (uint32_t{mouse_driver_.handler().seg} << 16) | mouse_driver_.handler().off;
    s.mouse_mask = mouse_driver_.call_mask();
    s.mouse_mode = mouse_.mode();
    s.mouse_port_c = mouse_.port_c();
    s.mouse_rate = mouse_.rate();
    s.system_port_c = sysport_.port_c();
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
