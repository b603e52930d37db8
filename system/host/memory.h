// The model's real-mode address space: one megabyte plus the 64 KiB above
// it that segment:offset arithmetic can reach, addressed as segment:offset.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace host {

class Memory {
public:
    static constexpr uint32_t kSize = 0x110000;

    // Zeroed by the allocator: fresh pages from the system, so the pages the
    // program never touches cost nothing.
    Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kSize, 1))) {
        if (!bytes_) {
            throw std::bad_alloc();
        }
    }

    static uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t{seg} << 4) + off; }

    uint8_t peekb(uint16_t seg, uint16_t off) const { return bytes_[linear(seg, off)]; }
    uint16_t peekw(uint16_t seg, uint16_t off) const {
        uint32_t a = linear(seg, off);
        return static_cast<uint16_t>(bytes_[a] | (bytes_[a + 1] << 8));
    }
    // A far pointer's double word (offset, then segment).
    uint32_t peekd(uint16_t seg, uint16_t off) const {
        uint32_t v;
        std::memcpy(&v, bytes_.get() + linear(seg, off), sizeof v);
        return v;
    }
    void pokeb(uint16_t seg, uint16_t off, uint8_t v) { bytes_[linear(seg, off)] = v; }
    void pokew(uint16_t seg, uint16_t off, uint16_t v) {
        uint32_t a = linear(seg, off);
        bytes_[a] = static_cast<uint8_t>(v);
        bytes_[a + 1] = static_cast<uint8_t>(v >> 8);
    }

    // Raw bytes at a linear address, for services that move blocks.
    uint8_t* at(uint32_t linear_address) { return bytes_.get() + linear_address; }
    const uint8_t* at(uint32_t linear_address) const { return bytes_.get() + linear_address; }
    // True when `count` bytes from the linear address lie inside the space.
    static bool fits(uint32_t linear_address, uint32_t count) {
        return linear_address <= kSize && count <= kSize - linear_address;
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
};

}  // namespace host
