// DOS memory blocks as DOS keeps them: a chain of memory control blocks
// (one paragraph each: 'M' or 'Z', owner PSP, size) in conventional memory.
#pragma once

#include <cstdint>
#include <vector>

#include "system/host/memory.h"

namespace host {

struct MemoryBlock {
    uint16_t segment;  // first paragraph of the block (its MCB is one below)
    uint16_t paras;
    uint16_t owner;  // PSP segment, 0 = free
    bool operator==(const MemoryBlock&) const = default;
};

class DosMemory {
public:
    explicit DosMemory(Memory& mem) : mem_(mem) {}

    // Lays out the chain: one free block from `first_mcb` up to `top`.
    void reset(uint16_t first_mcb, uint16_t top);
    // Interrupt 21h 48h: the block's segment, or 0 with *largest set.
    uint16_t allocate(uint16_t paras, uint16_t owner, uint16_t* largest);
    // Interrupt 21h 49h: false when `segment` names no block.
    bool release(uint16_t segment);
    uint16_t largest_free() const;
    std::vector<MemoryBlock> blocks() const;

private:
    struct Mcb {
        uint16_t seg;  // of the MCB itself
        bool last;
        uint16_t owner;
        uint16_t paras;
    };
    Mcb read(uint16_t mcb_seg) const;
    void write(const Mcb& m);
    bool valid(uint16_t mcb_seg) const;
    void join_free();

    Memory& mem_;
    uint16_t first_mcb_ = 0;
};

}  // namespace host
