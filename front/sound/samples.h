// The sound's samples and their clock. Sample n stands for the instant
// n / rate, tick t of a tone clock for t / clock_hz, both counted from tick 0;
// every synthesis counts its samples this way, so that the beeper's and the
// FM voices' stay in step.
//
// Samples grow without being filled first: every sample a synthesis appends
// is written once, by the synthesis, rather than zeroed and then written.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace front {

// The number of samples for the instants before `tick`:
// ceil(tick * rate / clock_hz), exactly, for any tick of a run.
constexpr uint64_t samples_before(uint64_t tick, uint32_t clock_hz, uint32_t rate) {
    const uint64_t whole = tick / clock_hz;
    const uint64_t part = tick % clock_hz;
    return whole * rate + (part * rate + clock_hz - 1) / clock_hz;
}

// An allocator whose construction without arguments leaves the value as it
// is (default initialisation): a vector's resize() of floats costs nothing,
// and the samples it adds are indeterminate until written.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using Samples = std::vector<float, UnfilledAllocator<float>>;

}  // namespace front
