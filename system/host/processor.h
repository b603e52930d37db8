// The processor side: the interrupt flag, the vector table, the code the
// model runs where a vector or a far call leads (the model's own services and
// the program's interrupt routines, bound by address), and the delivery of
// hardware interrupts, in controller priority order, while the flag is set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "system/host/board.h"
#include "system/host/dos.h"
#include "system/host/errors.h"
#include "system/host/memory.h"
#include "system/host/recorder.h"
#include "system/host/time_base.h"
#include "system/platform.h"

namespace host {

class Machine;
class PortTable;
// The current machine: set by a CurrentMachine for its lifetime.
extern Machine* g_current_machine;
// The current machine's ports while one of its interrupt routines runs with
// interrupts off and no port trace: a port primitive then has nothing to do
// before the access (no time to charge or catch up, nothing to deliver) and
// goes straight to the chip. Null otherwise.
extern PortTable* g_direct_ports;

class Processor {
public:
    using Service = std::function<void(SysRegs&)>;
    // Code the model runs as a plain call, `fn(ctx, r)`: what a vector or a
    // far call leads to (a Service is run through one of these too).
    struct Routine {
        void (*fn)(void* ctx, SysRegs& r) = nullptr;
        void* ctx = nullptr;
        void operator()(SysRegs& r) const { fn(ctx, r); }
    };

    // `machine` is the one whose ports go direct while its interrupt
    // routines run; `dos` unpacks what the program staged for a call.
    Processor(const Machine& machine, Memory& memory, Board& board, TimeBase& time, Dos& dos,
              Errors& errors)
        : machine_(machine),
          mem_(memory),
          board_(board),
          master_(board.master_pic()),
          slave_(board.slave_pic()),
          time_(time),
          dos_(dos),
          errors_(errors) {}
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    void record_into(Recorder* recorder) { recorder_ = recorder; }

    // The interrupt flag
    bool interrupts_enabled() const { return interrupt_flag_; }
    void set_interrupt_flag(bool on) {
        interrupt_flag_ = on;
        if (on) {
            g_direct_ports = nullptr;  // a primitive may have an interrupt to deliver
        }
    }

    // Interrupts: INT n runs whatever the vector table names; then what the
    // program staged is unpacked, and the main program's time passes (what
    // the service owes, or in fast mode the cost of any call).
    void interrupt(uint8_t vector_number, SysRegs& r) {
        run_vector(vector_number, r);
        dos_.unpack_staged();
        time_.service_returned(delivering_ != 0);
    }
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
    // Vector `v` leads to the model's own service `service`.
    void install(uint8_t v, Service service) {
        set_vector(v, service_address(v));
        bind_routine(service_address(v), std::move(service));
    }
    // Runs the code at `address` the way INT runs a vector's: the model's
    // own service or one of the program's routines, with `r`.
    void call_far(SysFar address, SysRegs& r);

    // At every primitive: in real time, time catches up with the wall
    // clock (unless the main program's code takes time of its own:
    // poll_slow); then pending interrupts are delivered while they are
    // enabled.
    void poll() {
        if (time_.clock_mode() == ClockMode::kRealTime || may_deliver()) {
            poll_slow();
        }
    }
    // Nothing for a primitive to do first: no time to catch up, no
    // interrupt to deliver, no port trace to keep.
    bool quiet() const { return steady_ && !may_deliver(); }
    // Delivers pending interrupts while the interrupt flag is set.
    void deliver() {
        if (may_deliver()) {
            deliver_pending();
        }
    }
    // An interrupt routine of a hardware line runs.
    bool in_interrupt_routine() const { return delivering_ != 0; }
    // Hardware interrupts delivered, by vector.
    uint64_t delivered(uint8_t vector) const { return delivered_[vector]; }
    // Called with the vector after each hardware interrupt's routine has
    // returned, for a listener that reads what the routine left (the music
    // engine's records after the playback timer's tick); none by default.
    void set_delivery_hook(std::function<void(uint8_t)> hook) { delivery_hook_ = std::move(hook); }
    // The clock mode, the pace or the port trace has changed.
    void update_steady() {
        fast_untraced_ = time_.clock_mode() == ClockMode::kFast && !board_.tracing_ports();
        steady_ = fast_untraced_ && (!time_.code_takes_time() || delivering_ != 0);
    }

private:
    void poll_slow();
    bool may_deliver() const {
        return interrupt_flag_ && (master_.requesting() || slave_.requesting());
    }
    void deliver_pending();
    void run_hardware_vector(uint8_t vector);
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
    [[gnu::cold]] void interrupt_slow(uint8_t vector_number);
    [[gnu::cold]] void no_routine(const char* how, uint8_t vector, SysFar target);

    const Machine& machine_;
    Memory& mem_;
    Board& board_;
    Pic8259& master_;
    Pic8259& slave_;
    TimeBase& time_;
    Dos& dos_;
    Errors& errors_;
    Recorder* recorder_ = nullptr;
    bool interrupt_flag_ = true;
    int delivering_ = 0;
    // Fast mode, no port trace, and no time of the main program's own code
    // to charge (none, or an interrupt routine runs): what quiet() needs
    // besides no interrupt to deliver, kept up to date as they change.
    bool steady_ = true;
    bool fast_untraced_ = true;  // fast mode, no port trace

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
    std::array<uint64_t, 256> delivered_{};
    std::function<void(uint8_t)> delivery_hook_;
};

inline void TimeBase::charge_code() {
    if (code_cost_ != 0 && !cpu_.in_interrupt_routine()) {
        spend(code_cost_);
    }
}

}  // namespace host
