// A run of samples that grows without being filled first: every sample the
// syntheses append is written once, by the synthesis, rather than zeroed and
// then written. Used from the beeper's synthesis through the mix to the WAV
// file's thread.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace front {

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
