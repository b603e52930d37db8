// The machine model: what the program touches of a PC-9801 or a PC/AT with
// DOS, at the level of memory, ports, interrupt vectors and services. One
// Machine is current at a time; the primitives of system/platform.h act on
// it (system/host/primitives.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "system/host/clockwork.h"
#include "system/host/dos_files.h"
#include "system/host/dos_memory.h"
#include "system/host/memory.h"
#include "system/host/mouse_driver.h"
#include "system/host/mouseif8255.h"
#include "system/host/pic8259.h"
#include "system/host/pit8253.h"
#include "system/host/port61.h"
#include "system/host/port_table.h"
#include "system/host/rtc146818.h"
#include "system/host/sysport8255.h"
#include "system/host/vsync.h"
#include "system/platform.h"

namespace host {

enum class MachineKind {
    kPc98,       // PC-9801, 5/10 MHz series: tone clock 2,457,600 Hz
    kPc98_8MHz,  // PC-9801, 8 MHz series: tone clock 1,996,800 Hz
    kDosV,       // PC/AT compatible with DOS/V: tone clock 1,193,180 Hz
};

const char* kind_name(MachineKind kind);
// The kind's tone clock (the 8253's) in hertz.
uint32_t tone_clock_of(MachineKind kind);
// `v` in upper-case hexadecimal, `digits` wide, for messages.
std::string hex(unsigned v, int digits);
std::optional<MachineKind> parse_kind(std::string_view name);
bool is_pc98(MachineKind kind);

// How the BIOS and DOS answer the probes of machine detection. Each kind
// starts with its own answers; a test may change any of them. ROM words
// and BIOS data bytes are plain memory: set them with memory().
struct ProbeAnswers {
    bool video_query_answers = false;  // int 10h AH=0Fh: AX becomes video_query_ax
    uint16_t video_query_ax = 0x5003;  // 80 columns, mode 3
    uint16_t multiplex_4f01_bx = 0;    // int 2Fh AX=4F01h: BX returned, 0 = no answer
    uint16_t video_5001_bx = 0;        // int 10h AX=5001h: BX returned, 0 = no answer
    bool dos_4412_answers = false;     // int 21h AX=4412h clears the carry
    bool int15_4900_answers = false;   // int 15h AX=4900h clears the carry
    uint8_t int15_4900_bl = 0;         // and returns this BL
    // Unanswered, int 15h AX=4900h comes back with every register and flag
    // as it went in (a BIOS that does not know the function); else with the
    // carry set and AH = 86h (a BIOS that says it does not support it).
    bool int15_4900_ignored = false;
    uint8_t lead_byte_first = 0x81;   // first byte of the DOS lead-byte table
    bool display_device = false;      // "$IBMADSP" can be opened
    bool display_read_fails = false;  // and refuses its control-data read
};

struct MachineConfig {
    uint16_t memory_top = 0xA000;  // first paragraph above conventional memory
    // The program's own block, PSP included: what warbloom.exe asks DOS for
    // (its image, data and stack), with room to grow.
    uint16_t program_paras = 0x0720;
    // PC/AT: a mouse driver resident on interrupt 33h (else vector 33h is
    // 0:0 and the mouse goes nowhere).
    bool mouse_driver = true;
};

// How virtual time passes: with the wall clock (the program sleeps at
// plat_idle), or by jumping to the next event at plat_idle (a whole session
// as fast as the processor allows, exactly repeatable).
enum class ClockMode { kRealTime, kFast };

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

// Thrown by plat_exit on the model; the front end or a test catches it.
struct ProgramExit {
    int code;
};

class Machine;
class PortTable;
// The current machine: set by a CurrentMachine for its lifetime.
extern Machine* g_current_machine;
// The current machine's ports while one of its interrupt routines runs with
// interrupts off and no port trace: a port primitive then has nothing to do
// before the access (no time to charge or catch up, nothing to deliver) and
// goes straight to the chip. Null otherwise.
extern PortTable* g_direct_ports;

class Machine {
public:
    using Service = std::function<void(SysRegs&)>;
    // Code the model runs as a plain call, `fn(ctx, r)`: what a vector or a
    // far call leads to (a Service is run through one of these too).
    struct Routine {
        void (*fn)(void* ctx, SysRegs& r) = nullptr;
        void* ctx = nullptr;
        void operator()(SysRegs& r) const { fn(ctx, r); }
    };

    // The program's own path, as its environment holds it and its argument 0
    // gives it: short, whatever the host's path to the executable, so that
    // the default song's name beside it fits the program's record. Names in
    // its directory are found where the front end says (DosFiles).
    static constexpr char kProgramDirectory[] = "C:\\WARBLOOM\\";
    static constexpr char kProgramPath[] = "C:\\WARBLOOM\\WARBLOOM.EXE";

    explicit Machine(MachineKind kind, MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    MachineKind kind() const { return kind_; }
    Memory& memory() { return mem_; }
    const Memory& memory() const { return mem_; }
    DosMemory& dos_memory() { return dos_memory_; }
    DosFiles& files() { return files_; }
    ProbeAnswers& probes() { return probes_; }
    uint16_t psp_segment() const { return psp_; }

    // Processor
    bool interrupts_enabled() const { return interrupt_flag_; }
    void set_interrupt_flag(bool on) {
        interrupt_flag_ = on;
        if (on) {
            g_direct_ports = nullptr;  // a primitive may have an interrupt to deliver
        }
    }

    // Interrupts: INT n runs whatever the vector table names
    void interrupt(uint8_t vector_number, SysRegs& r) {
        run_vector(vector_number, r);
        after_interrupt();
    }
    SysFar vector(uint8_t v) const {
        uint32_t far = mem_.peekd(0, static_cast<uint16_t>(v * 4));
        return SysFar{static_cast<uint16_t>(far), static_cast<uint16_t>(far >> 16)};
    }
    void set_vector(uint8_t v, SysFar address);
    // Code the model runs when control reaches `address` through a vector.
    void bind_routine(SysFar address, Service service);
    void bind_routine(SysFar address, Routine routine);
    // The address of the model's own service for a vector (its ROM stub).
    static SysFar service_address(uint8_t v);

    // Ports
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
    // Every port access from now on, for tests of port sequences.
    struct PortAccess {
        bool write;
        uint16_t port;
        uint8_t value;
        bool operator==(const PortAccess&) const = default;
    };
    void trace_ports(bool on) {
        trace_ports_ = on;
        g_direct_ports = nullptr;
        update_steady();
    }
    std::vector<PortAccess>& port_trace() { return port_trace_; }

    // The user: mouse, buttons and keys, and timed host events
    // Motion (right and down positive), the buttons as held: on the
    // PC-9801 to the bus mouse, in its counts; on the PC/AT to the mouse of
    // the mouse driver, in mickeys (nowhere without the driver).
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
    // Runs `fn` when virtual time reaches `tick` (as an event of its own,
    // so fast mode stops there).
    void at_time(uint64_t tick, std::function<void()> fn);
    // Called at every plat_idle, before time moves on (terminal input): a
    // plain call, or a function kept here.
    void set_idle_hook(Hook hook) {
        idle_function_ = nullptr;
        idle_hook_ = hook;
    }
    void set_idle_hook(std::function<void()> hook) {
        idle_function_ = std::move(hook);
        idle_hook_ = Hook{};
        if (idle_function_) {
            idle_hook_ = Hook{[](void* fn) { (*static_cast<std::function<void()>*>(fn))(); },
                              &idle_function_};
        }
    }
    // Frames of the PC-9801 display so far (vertical syncs).
    uint64_t frames() const { return vsync_.frames(); }
    bool vsync_armed() const { return vsync_.armed(); }

    // Runs the code at `address` the way INT runs a vector's: the model's
    // own service or one of the program's routines, with `r`.
    void call_far(SysFar address, SysRegs& r);

    // Chips
    Pic8259& master_pic() { return master_; }
    Pic8259& slave_pic() { return slave_; }
    Rtc146818& rtc() { return rtc_; }
    MouseInterface8255& mouse_interface() { return mouse_; }
    MouseDriver& mouse_driver() { return mouse_driver_; }
    Pit8253& pit() { return pit_; }
    SystemPort8255& system_port() { return sysport_; }
    uint8_t& port61() { return port61_.value(); }
    // The beeper as the listener hears it: gate open, and the divisor.
    bool speaker_on() const;
    uint16_t beeper_divisor() const;

    // The PC/AT BIOS's timer (vector 08h, 18.2 ticks a second)
    // The tick count since midnight (0040:006C) and the midnight flag
    // (0040:0070), as the BIOS keeps them.
    static constexpr uint32_t kBiosTicksPerDay = 0x1800B0;
    uint32_t bios_ticks() const;
    void set_bios_ticks(uint32_t ticks);
    bool bios_midnight() const;

    // Console, standard output, keyboard
    // The console's and standard output's bytes are kept, for tests, unless
    // a long run says not to (then only the sinks see them).
    void keep_output(bool on) { keep_output_ = on; }
    const std::string& console() const { return console_; }
    void set_console_sink(std::function<void(uint8_t)> sink) { console_sink_ = std::move(sink); }
    void console_out(uint8_t byte);
    const std::string& standard_output() const { return stdout_; }
    void set_stdout_sink(std::function<void(std::string_view)> sink) {
        stdout_sink_ = std::move(sink);
    }
    void stdout_out(std::string_view bytes);
    void type_key(uint8_t ch) { keys_.push_back(ch); }
    size_t keys_waiting() const { return keys_.size(); }

    // The offset in the program's segment of interrupt routine `n`.
    uint16_t routine_offset(int n) const {
        return static_cast<uint16_t>(program_paras_ * 16 - kRoutineArea + n * 16);
    }
    static constexpr uint16_t kRoutineArea = 0x100;

    // The program's data handed to DOS (plat_near, plat_near_out)
    SysFar stage(const void* src, uint16_t size, void* copy_back);

    // Time: ticks of the tone clock
    uint32_t tone_clock_hz() const { return clock_.tone_hz(); }
    uint64_t now() const { return clock_.now(); }
    ClockMode clock_mode() const { return clock_mode_; }
    void set_clock_mode(ClockMode mode);
    // At every primitive: in real time, time catches up with the wall
    // clock (unless the main program's code takes time of its own:
    // poll_slow); then pending interrupts are delivered while they are
    // enabled.
    void poll() {
        if (clock_mode_ == ClockMode::kRealTime || may_deliver()) {
            poll_slow();
        }
    }
    // Nothing for a primitive to do first: no time to catch up, no
    // interrupt to deliver, no port trace to keep.
    bool quiet() const { return steady_ && !may_deliver(); }
    // At every primitive call of the main program but INT (whose service
    // owes its own time) and idle: the time its own code took since the
    // previous call passes.
    void charge_code() {
        if (code_cost_ != 0 && delivering_ == 0) {
            spend(code_cost_);
        }
    }
    // plat_idle: time passes to the next event (fast) or with the wall clock.
    void idle();
    // In fast mode, the machine time a DOS or BIOS call of the main program
    // takes (0 unless set; a console call or a key check takes its own time
    // instead), so that a loop that never idles still sees time pass, as on
    // the real machine.
    void set_service_cost(uint64_t ticks) { service_cost_ = ticks; }
    // The machine time one character through the console (interrupt 29h,
    // function 06h of interrupt 21h) takes the main program, in both clock
    // modes; it stands for the call too, in place of the service cost. Set
    // to the PC-9801's at construction (system/host/dos_services.cpp).
    uint64_t console_cost() const { return console_cost_; }
    void set_console_cost(uint64_t ticks) { console_cost_ = ticks; }
    // The machine time a key check (function 0Bh of interrupt 21h) takes the
    // main program, in both clock modes, in place of the service cost; and
    // the time the main program's own code takes between two primitive
    // calls, in both clock modes (charge_code). Both 0 unless set, so that
    // the model's own tests time only what the devices do.
    uint64_t key_check_cost() const { return key_check_cost_; }
    uint64_t code_cost() const { return code_cost_; }
    // Both set to the PC-9801's as DOSBox-X measures them, as the console's
    // is from the start, and the service cost to about 10 microseconds a call
    // (system/host/pace.cpp): the main program then keeps the machine's pace,
    // a held left button giving the machine's rate of face lines.
    void keep_machine_pace();
    // Machine time the main program spends (not an interrupt routine): it
    // passes at once, and in real time the program then waits for the wall
    // clock whenever it is ahead by more than a little, so that it never runs
    // faster than the machine would.
    void spend(uint64_t ticks) {
        advance_to(now() + ticks);
        if (clock_mode_ == ClockMode::kRealTime) {
            wait_for_wall_clock();
        }
    }
    // Moves time to `t`, running every event on the way and delivering the
    // interrupts they raise as they come.
    void advance_to(uint64_t t) {
        if (clock_.next() <= t) {
            advance_through_events(t);
            return;
        }
        if (t > now()) {
            clock_.set_now(t);
        }
        if (now() >= time_sink_from_ && time_sink_) {
            time_sink_(now());
        }
    }
    // The tick of the next event of any device, or UINT64_MAX.
    uint64_t next_event() const;
    // Delivers pending interrupts while the interrupt flag is set.
    void deliver() {
        if (may_deliver()) {
            deliver_pending();
        }
    }
    // Called whenever time has moved on, with the new time.
    void set_time_sink(std::function<void(uint64_t)> sink) {
        time_sink_ = std::move(sink);
        time_sink_from_ = 0;
    }
    // The time sink is not called again before time reaches `tick` (a sink
    // that has work only now and then saves the calls in between).
    void set_time_sink_from(uint64_t tick) { time_sink_from_ = tick; }

    // The speaker
    void set_beeper_sink(std::function<void(const BeeperSegment&)> sink) {
        beeper_sink_ = std::move(sink);
    }
    // Every change of the speaker's output so far, for tests: the segments
    // as heard, and the program's settings as written (a divisor loaded or
    // the gate changed, when either differs from before).
    struct BeeperEvent {
        uint64_t time;
        uint16_t divisor;
        bool gate;
        bool operator==(const BeeperEvent&) const = default;
    };
    const std::vector<BeeperSegment>& beeper_log() const { return beeper_log_; }
    const std::vector<BeeperEvent>& beeper_events() const { return beeper_events_; }
    void log_beeper(bool on) { log_beeper_ = on; }
    // Hardware interrupts delivered, by vector, and (when asked) when.
    uint64_t delivered(uint8_t vector) const { return delivered_[vector]; }
    struct Delivery {
        uint64_t time;
        uint8_t vector;
    };
    void log_deliveries(bool on) { log_deliveries_ = on; }
    const std::vector<Delivery>& deliveries() const { return deliveries_; }

    // Errors: ports and services the kind does not have
    const std::vector<std::string>& errors() const { return errors_; }
    void error(std::string what);

    // State check
    struct State {
        std::array<uint32_t, 256> vectors;
        std::vector<MemoryBlock> blocks;
        int open_files;
        bool interrupt_flag;
        uint8_t master_mask;
        uint8_t slave_mask;
        uint8_t rtc_a;
        uint8_t rtc_b;
        uint8_t pit0_mode;       // PC/AT 8253 counter 0, the BIOS's timer: its mode and
        uint16_t pit0_count;     // the count last loaded (0 for 65,536); 0 on a PC-9801
        uint32_t mouse_handler;  // the mouse driver's event handler (segment:offset)
        uint16_t mouse_mask;     // and its call mask
        uint8_t mouse_mode;      // the bus-mouse interface's 8255
        uint8_t mouse_port_c;
        uint8_t mouse_rate;
        uint8_t system_port_c;  // the system port's 8255 (the buzzer bit)
        bool operator==(const State&) const = default;
    };
    State snapshot() const;
    std::string describe_difference(const State& before, const State& after) const;

    // Ends the program as DOS does: its memory blocks (but its own) freed.
    void end_program();

    // DOS's own services, reached through the vector table.
    void dos_service(SysRegs& r);   // interrupt 21h: one handler per function
    void fast_console(SysRegs& r);  // interrupt 29h
    // The PC-9801's times, in ticks of a tone clock: a console character, a
    // key check, and the program's own code between two primitive calls.
    static uint64_t console_char_ticks(uint32_t tone_hz);
    static uint64_t key_check_ticks(uint32_t tone_hz);
    static uint64_t code_ticks(uint32_t tone_hz);

private:
    friend struct DosFunctions;  // the handlers of interrupt 21h (dos_services.cpp)

    void setup_program(const MachineConfig& config);
    void setup_bios();
    void wire_devices(const MachineConfig& config);
    void wire_pc98();
    void wire_pc_at(const MachineConfig& config);
    static void pit_output(void* machine, int counter, bool count_written);
    static void speaker_wiring(void* machine);
    static void host_events_due(void* machine);
    void speaker_changed();
    void poll_slow();
    // Real time: time moves on to the wall clock, unless it is far behind it
    // (far_behind: then the wall clock is taken to be where the machine is).
    void catch_up();
    bool far_behind(uint64_t wall);
    void beeper_setting_changed();
    // The master line the slave sits on, and the slave's first vector.
    int cascade_line() const { return kind_ == MachineKind::kDosV ? 2 : 7; }
    uint8_t slave_base() const { return kind_ == MachineKind::kDosV ? 0x70 : 0x10; }
    [[gnu::cold]] void no_port(uint16_t port, bool write, uint8_t value);
    [[gnu::cold]] uint8_t no_port_in(uint16_t port);
    uint8_t port_in_traced(uint16_t port);
    [[gnu::cold]] void no_routine(const char* how, uint8_t vector, SysFar target);
    void trace_port(bool write, uint16_t port, uint8_t value);
    bool may_deliver() const {
        return interrupt_flag_ && (master_.requesting() || slave_.requesting());
    }
    void deliver_pending();
    void run_hardware_vector(uint8_t vector);
    void advance_through_events(uint64_t t);
    // The routine the vector table names for `vector_number` (no fn when
    // none): the one found for this vector last time while the vector is
    // the same.
    Routine routine_at(uint8_t vector_number) {
        uint32_t far = mem_.peekd(0, static_cast<uint16_t>(vector_number * 4));
        const RoutineCache& cache = routine_cache_[vector_number];
        if (cache.far == far && cache.routine.fn != nullptr) {
            return cache.routine;
        }
        return find_routine(vector_number, far);
    }
    Routine find_routine(uint8_t vector_number, uint32_t far);
    void crt_bios(SysRegs& r);
    uint64_t wall_ticks() const;
    void install_services();
    void video_service(SysRegs& r);
    void multiplex_service(SysRegs& r);
    void int15_service(SysRegs& r);
    void install_bios_timer();
    void bios_timer();
    // Runs the code vector `v` names with `r`, as INT does, from inside the
    // model (a BIOS handler calling a hook): nothing staged is unpacked.
    void run_vector(uint8_t vector_number, SysRegs& r) {
        const Routine routine = routine_at(vector_number);
        if (routine.fn == nullptr) {
            interrupt_slow(vector_number);
            return;
        }
        // The handler runs with interrupts off, as after INT; IRET restores.
        bool was = interrupt_flag_;
        interrupt_flag_ = false;
        routine(r);
        interrupt_flag_ = was;
    }
    [[gnu::cold]] void interrupt_slow(uint8_t vector_number);
    // After a call of the program's through a vector: what it staged is
    // unpacked, and the main program's time passes (what the service owes,
    // or in fast mode the cost of any call).
    void after_interrupt() {
        if (!staged_.empty()) {
            unpack_staged();
        }
        uint64_t cost = owed_;
        owed_ = 0;
        if (delivering_ != 0) {
            return;  // an interrupt routine's calls take no time of the main program's
        }
        if (cost == 0 && clock_mode_ == ClockMode::kFast) {
            cost = service_cost_;
        }
        if (cost != 0) {
            spend(cost);
        }
    }
    // In real time, after spend: the main program waits while it is ahead
    // of the wall clock by more than a little.
    void wait_for_wall_clock();
    void unpack_staged();

    MachineKind kind_;
    Memory mem_;
    DosMemory dos_memory_{mem_};
    DosFiles files_;
    ProbeAnswers probes_;
    uint16_t psp_ = 0;
    uint16_t program_paras_ = 0;
    bool interrupt_flag_ = true;

    // The routines by linear address; a Service bound is kept beside the
    // routine that runs it.
    struct Bound {
        Routine routine;
        Service service;
    };
    std::unordered_map<uint32_t, Bound> routines_;
    Bound& rebind(SysFar address);
    struct RoutineCache {
        uint32_t far = 0;  // the vector (offset, segment) it was found for
        Routine routine;
    };
    std::array<RoutineCache, 256> routine_cache_{};  // by vector: the routine found last
    bool trace_ports_ = false;
    std::vector<PortAccess> port_trace_;

    // Time, its events, and the chips.
    Clockwork clock_;
    PortTable ports_;
    Pit8253 pit_;
    SystemPort8255 sysport_;
    SystemControlPortB port61_;
    Pic8259 master_;
    Pic8259 slave_;
    Rtc146818 rtc_;
    MouseInterface8255 mouse_;
    VerticalSync vsync_;
    MouseDriver mouse_driver_{*this};
    ClockMode clock_mode_ = ClockMode::kFast;
    int64_t wall_base_ns_ = 0;  // wall clock at wall_base_tick_ (real time)
    uint64_t wall_base_tick_ = 0;
    int delivering_ = 0;
    // Fast mode, no port trace, and no time of the main program's own code
    // to charge (none, or an interrupt routine runs): what quiet() needs
    // besides no interrupt to deliver, kept up to date as they change.
    bool steady_ = true;
    void update_steady() {
        fast_untraced_ = clock_mode_ == ClockMode::kFast && !trace_ports_;
        steady_ = fast_untraced_ && (code_cost_ == 0 || delivering_ != 0);
    }
    bool fast_untraced_ = true;  // fast mode, no port trace
    uint64_t service_cost_ = 0;
    uint64_t console_cost_ = 0;
    uint64_t key_check_cost_ = 0;
    uint64_t code_cost_ = 0;
    // Machine time a service owes the main program, spent when it returns.
    uint64_t owed_ = 0;
    // Host events, by time, on a timer of their own (the last one).
    std::multimap<uint64_t, std::function<void()>> host_events_;
    int host_timer_ = -1;
    Hook idle_hook_;
    std::function<void()> idle_function_;
    std::function<void(uint64_t)> time_sink_;
    uint64_t time_sink_from_ = 0;
    std::function<void(const BeeperSegment&)> beeper_sink_;
    std::vector<BeeperSegment> beeper_log_;
    std::vector<BeeperEvent> beeper_events_;
    bool log_beeper_ = false;
    std::array<uint64_t, 256> delivered_{};
    std::vector<Delivery> deliveries_;
    bool log_deliveries_ = false;
    BeeperSegment speaker_{0, 0, 0, 0};

    bool keep_output_ = true;
    std::string console_;
    std::function<void(uint8_t)> console_sink_;
    std::string stdout_;
    std::function<void(std::string_view)> stdout_sink_;
    std::vector<uint8_t> keys_;

    struct Staged {
        uint16_t off;
        uint16_t size;
        void* copy_back;
    };
    std::vector<Staged> staged_;
    uint16_t stage_next_ = 0;

    std::vector<std::string> errors_;
};

// The host's monotonic clock in nanoseconds (real time follows it).
int64_t monotonic_ns();

[[noreturn]] void no_machine();
inline Machine& machine() {
    if (g_current_machine == nullptr) {
        no_machine();
    }
    return *g_current_machine;
}
bool has_machine();

class CurrentMachine {
public:
    explicit CurrentMachine(Machine& m);
    ~CurrentMachine();
    CurrentMachine(const CurrentMachine&) = delete;
    CurrentMachine& operator=(const CurrentMachine&) = delete;

private:
    Machine* previous_;
};

}  // namespace host
