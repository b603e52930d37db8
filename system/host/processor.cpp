// The processor side: the vector table, the routines bound by address, far
// calls, and the delivery of hardware interrupts through the two 8259s.
#include "system/host/processor.h"

#include "system/host/machine.h"

namespace host {

namespace {

// The model's ROM stubs: vector v's own service sits at F800:(v * 4).
constexpr uint16_t kServiceSeg = 0xF800;

}  // namespace

SysFar Processor::service_address(uint8_t v) {
    return SysFar{static_cast<uint16_t>(v * 4), kServiceSeg};
}

void Processor::set_vector(uint8_t v, SysFar address) {
    mem_.pokew(0, static_cast<uint16_t>(v * 4), address.off);
    mem_.pokew(0, static_cast<uint16_t>(v * 4 + 2), address.seg);
    if (recorder_ != nullptr && board_.tracing_ports()) {
        recorder_->steps.push_back(Recorder::Step{Recorder::Step::kVector, v,
                                                  (uint32_t{address.seg} << 16) | address.off,
                                                  interrupt_flag_});
    }
}

void Processor::bind_routine(SysFar address, Service service) {
    Bound& bound = rebind(address);
    bound.service = std::move(service);
    // The node, and so the service, stays where it is while it is bound.
    bound.routine =
        Routine{[](void* held, SysRegs& r) { (*static_cast<Service*>(held))(r); }, &bound.service};
}

void Processor::bind_routine(SysFar address, Routine routine) {
    rebind(address).routine = routine;
}

// The entry for `address`, emptied, the vectors' routines to be found again.
Processor::Bound& Processor::rebind(SysFar address) {
    Bound& bound = routines_[Memory::linear(address.seg, address.off)];
    bound = Bound{};
    routine_cache_.fill(RoutineCache{});
    mem_.pokeb(address.seg, address.off, 0xCF);  // IRET, for anyone who looks
    return bound;
}

// The routine at vector `vector_number`'s address `far` (offset, then
// segment), once the vector's cached routine is not the one: looked up by
// its linear address.
Processor::Routine Processor::find_routine(uint8_t vector_number, uint32_t far) {
    RoutineCache& cache = routine_cache_[vector_number];
    auto found = routines_.find(
        Memory::linear(static_cast<uint16_t>(far >> 16), static_cast<uint16_t>(far)));
    cache.far = far;
    cache.routine = found == routines_.end() ? Routine{} : found->second.routine;
    return cache.routine;
}

void Processor::call_far(SysFar address, SysRegs& r) {
    auto it = routines_.find(Memory::linear(address.seg, address.off));
    if (it == routines_.end()) {
        errors_.add("call " + hex(address.seg, 4) + ":" + hex(address.off, 4) +
                    ": no code the model has there");
        return;
    }
    bool was = interrupt_flag_;
    interrupt_flag_ = false;
    it->second.routine(r);
    interrupt_flag_ = was;
}

void Processor::interrupt_slow(uint8_t vector_number) {
    no_routine("int ", vector_number, vector(vector_number));
}

void Processor::no_routine(const char* how, uint8_t vector_number, SysFar target) {
    errors_.add(how + hex(vector_number, 2) + "h: vector " + hex(target.seg, 4) + ":" +
                hex(target.off, 4) + " leads to no code the model has");
}

// While the main program's own code takes machine time (the pace), its
// time passes by what it does, the wall clock only holding it back (spend):
// a host that is late a moment does not take the machine's steps from it.
// Only its waits catch up with the wall clock then.
void Processor::poll_slow() {
    if (time_.clock_mode() == ClockMode::kRealTime && delivering_ == 0 &&
        !time_.code_takes_time()) {
        time_.catch_up();
    }
    deliver();
}

// Interrupt delivery

void Processor::deliver_pending() {
    const int cascade = board_.cascade_line();
    while (may_deliver()) {
        int s = slave_.next();
        uint8_t slave_request = s >= 0 ? static_cast<uint8_t>(1u << cascade) : 0;
        int line = master_.next(slave_request);
        if (line < 0) {
            return;
        }
        uint8_t vector;
        master_.acknowledge(line);
        if (line == cascade && slave_request != 0) {
            slave_.acknowledge(s);
            vector = static_cast<uint8_t>(board_.slave_base() + s);
        } else {
            vector = static_cast<uint8_t>(0x08 + line);
        }
        run_hardware_vector(vector);
    }
}

void Processor::run_hardware_vector(uint8_t vector_number) {
    const Routine routine = routine_at(vector_number);
    if (routine.fn == nullptr) {
        no_routine("interrupt ", vector_number, vector(vector_number));
        return;  // left in service: the line stalls, visibly
    }
    ++delivered_[vector_number];
    if (recorder_ != nullptr) [[unlikely]] {
        recorder_->deliveries.push_back(Recorder::Delivery{time_.now(), vector_number});
    }
    SysRegs unused{};
    ++delivering_;
    steady_ = fast_untraced_;  // an interrupt routine's calls take no time of their own
    interrupt_flag_ = false;   // the processor enters with interrupts off
    if (!board_.tracing_ports() && g_current_machine == &machine_) {
        g_direct_ports = &board_.ports();
    }
    routine(unused);
    interrupt_flag_ = true;  // IRET restores the interrupted code's flag
    g_direct_ports = nullptr;
    if (--delivering_ == 0) {
        steady_ = fast_untraced_ && !time_.code_takes_time();
    }
    if (delivery_hook_) [[unlikely]] {
        delivery_hook_(vector_number);
    }
}

}  // namespace host
