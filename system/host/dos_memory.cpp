// DOS memory control blocks: allocate first fit, release, join free ones.
#include "system/host/dos_memory.h"

#include <algorithm>

namespace host {

namespace {
constexpr uint8_t kMcbMiddle = 'M';
constexpr uint8_t kMcbLast = 'Z';
// MCB layout: 0 signature, 1-2 owner PSP, 3-4 size in paragraphs.
}  // namespace

DosMemory::Mcb DosMemory::read(uint16_t mcb_seg) const {
    return Mcb{mcb_seg, mem_.peekb(mcb_seg, 0) == kMcbLast, mem_.peekw(mcb_seg, 1),
               mem_.peekw(mcb_seg, 3)};
}

void DosMemory::write(const Mcb& m) {
    mem_.pokeb(m.seg, 0, m.last ? kMcbLast : kMcbMiddle);
    mem_.pokew(m.seg, 1, m.owner);
    mem_.pokew(m.seg, 3, m.paras);
}

bool DosMemory::valid(uint16_t mcb_seg) const {
    for (uint16_t s = first_mcb_;;) {
        Mcb m = read(s);
        if (s == mcb_seg) {
            return true;
        }
        if (m.last || s > mcb_seg) {
            return false;
        }
        s = static_cast<uint16_t>(s + 1 + m.paras);
    }
}

void DosMemory::reset(uint16_t first_mcb, uint16_t top) {
    first_mcb_ = first_mcb;
    write(Mcb{first_mcb, true, 0, static_cast<uint16_t>(top - first_mcb - 1)});
}

void DosMemory::join_free() {
    for (uint16_t s = first_mcb_;;) {
        Mcb m = read(s);
        if (m.last) {
            return;
        }
        uint16_t next_seg = static_cast<uint16_t>(s + 1 + m.paras);
        Mcb n = read(next_seg);
        if (m.owner == 0 && n.owner == 0) {
            m.paras = static_cast<uint16_t>(m.paras + 1 + n.paras);
            m.last = n.last;
            write(m);
            continue;
        }
        s = next_seg;
    }
}

uint16_t DosMemory::allocate(uint16_t paras, uint16_t owner, uint16_t* largest) {
    join_free();
    for (uint16_t s = first_mcb_;;) {
        Mcb m = read(s);
        if (m.owner == 0 && m.paras >= paras) {
            if (m.paras > paras) {
                Mcb rest{static_cast<uint16_t>(s + 1 + paras), m.last, 0,
                         static_cast<uint16_t>(m.paras - paras - 1)};
                write(rest);
                m.last = false;
            }
            m.paras = paras;
            m.owner = owner;
            write(m);
            return static_cast<uint16_t>(s + 1);
        }
        if (m.last) {
            break;
        }
        s = static_cast<uint16_t>(s + 1 + m.paras);
    }
    *largest = largest_free();
    return 0;
}

bool DosMemory::release(uint16_t segment) {
    uint16_t mcb = static_cast<uint16_t>(segment - 1);
    if (segment == 0 || !valid(mcb)) {
        return false;
    }
    Mcb m = read(mcb);
    m.owner = 0;
    write(m);
    join_free();
    return true;
}

uint16_t DosMemory::largest_free() const {
    uint16_t best = 0;
    uint32_t run = 0;  // consecutive free blocks join into one
    for (uint16_t s = first_mcb_;;) {
        Mcb m = read(s);
        if (m.owner == 0) {
            run = run == 0 ? m.paras : run + 1 + m.paras;
            best = static_cast<uint16_t>(std::min<uint32_t>(std::max<uint32_t>(best, run), 0xFFFF));
        } else {
            run = 0;
        }
        if (m.last) {
            return best;
        }
        s = static_cast<uint16_t>(s + 1 + m.paras);
    }
}

std::vector<MemoryBlock> DosMemory::blocks() const {
    std::vector<MemoryBlock> out;
    for (uint16_t s = first_mcb_;;) {
        Mcb m = read(s);
        out.push_back(MemoryBlock{static_cast<uint16_t>(s + 1), m.paras, m.owner});
        if (m.last) {
            return out;
        }
        s = static_cast<uint16_t>(s + 1 + m.paras);
    }
}

}  // namespace host
