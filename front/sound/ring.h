// The samples between the machine's thread and the sound device's: a ring
// that one thread fills and one other empties, without a lock. The writer
// owns the write count, the reader the read count; each publishes its own
// with release and reads the other's with acquire, so that the samples a
// count covers are in place before the other side sees the count.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace front {

class SampleRing {
public:
    // Room for at least `capacity` samples (a power of two).
    explicit SampleRing(size_t capacity) : buffer_(std::bit_ceil(std::max<size_t>(capacity, 2))) {}
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    size_t capacity() const { return buffer_.size(); }
    // Samples put and not yet taken (from either side).
    size_t size() const {
        return static_cast<size_t>(written_.load(std::memory_order_acquire) -
                                   read_.load(std::memory_order_acquire));
    }

    // The writer: puts as many of `samples` as there is room for, in order;
    // how many it put.
    size_t put(std::span<const float> samples) {
        const uint64_t w = written_.load(std::memory_order_relaxed);
        const uint64_t r = read_.load(std::memory_order_acquire);
        const size_t n = std::min(samples.size(), capacity() - static_cast<size_t>(w - r));
        copy_in(w, samples.first(n));
        written_.store(w + n, std::memory_order_release);
        return n;
    }

    // The reader: takes as many samples as there are, up to `out`'s size,
    // into `out`'s beginning; how many it took.
    size_t take(std::span<float> out) {
        const uint64_t r = read_.load(std::memory_order_relaxed);
        const uint64_t w = written_.load(std::memory_order_acquire);
        const size_t n = std::min(out.size(), static_cast<size_t>(w - r));
        const size_t at = static_cast<size_t>(r) & (capacity() - 1);
        const size_t first = std::min(n, capacity() - at);
        std::copy_n(buffer_.begin() + static_cast<ptrdiff_t>(at), first, out.begin());
        std::copy_n(buffer_.begin(), n - first, out.begin() + static_cast<ptrdiff_t>(first));
        read_.store(r + n, std::memory_order_release);
        return n;
    }

private:
    void copy_in(uint64_t w, std::span<const float> samples) {
        const size_t at = static_cast<size_t>(w) & (capacity() - 1);
        const size_t first = std::min(samples.size(), capacity() - at);
        std::copy_n(samples.begin(), first, buffer_.begin() + static_cast<ptrdiff_t>(at));
        std::copy_n(samples.begin() + static_cast<ptrdiff_t>(first), samples.size() - first,
                    buffer_.begin());
    }

    std::vector<float> buffer_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
};

}  // namespace front
