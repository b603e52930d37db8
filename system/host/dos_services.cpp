// DOS's services on the model: interrupt 21h (the functions the program
// uses) and interrupt 29h (fast console output).
#include <cctype>
#include <cstring>

#include "system/host/machine.h"

namespace host {

namespace {

// The DOS data area holding the double-byte lead-byte table.
constexpr uint16_t kDosDataSeg = 0x0070;
constexpr uint16_t kLeadByteTableOff = 0x0000;
// Code page 932 lead-byte ranges, ended by a zero pair.
constexpr uint8_t kLeadBytes932[] = {0x81, 0x9F, 0xE0, 0xFC, 0x00, 0x00};

constexpr char kDisplayDevice[] = "$IBMADSP";

// The disk transfer area: DOS's default, in the PSP at 0080h.
constexpr uint16_t kDtaOffset = 0x0080;
// A search result in the transfer area: attribute, time, date, size, name.
constexpr uint16_t kFoundAttribute = 0x15;
constexpr uint16_t kFoundSize = 0x1A;
constexpr uint16_t kFoundName = 0x1E;
constexpr uint16_t kNoMoreFiles = 0x12;

void set_carry(SysRegs& r, uint16_t ax) {
    r.flags |= FLAG_CARRY;
    r.ax = ax;
}

void clear_carry(SysRegs& r) {
    r.flags &= static_cast<uint16_t>(~FLAG_CARRY);
}

uint8_t ah(const SysRegs& r) {
    return static_cast<uint8_t>(r.ax >> 8);
}
uint8_t al(const SysRegs& r) {
    return static_cast<uint8_t>(r.ax);
}
void set_al(SysRegs& r, uint8_t v) {
    r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | v);
}

}  // namespace

void Machine::fast_console(SysRegs& r) {
    console_out(al(r));
}

void Machine::end_program() {
    for (int i = 0; i < 3; ++i) {
        set_vector(static_cast<uint8_t>(0x22 + i),
                   SysFar{mem_.peekw(psp_, static_cast<uint16_t>(0x0A + 4 * i)),
                          mem_.peekw(psp_, static_cast<uint16_t>(0x0C + 4 * i))});
    }
    for (const MemoryBlock& b : dos_memory_.blocks()) {
        if (b.owner == psp_ && b.segment != psp_ && b.segment != mem_.peekw(psp_, 0x2C)) {
            dos_memory_.release(b.segment);
        }
    }
}

void Machine::dos_service(SysRegs& r) {
    auto name_at = [this](uint16_t seg, uint16_t off) {
        std::string s;
        for (uint16_t i = 0; i < 128; ++i) {
            uint8_t c = mem_.peekb(seg, static_cast<uint16_t>(off + i));
            if (c == 0) {
                break;
            }
            s.push_back(static_cast<char>(c));
        }
        return s;
    };
    auto dos_result = [&r](long long v) {
        if (v < 0) {
            set_carry(r, static_cast<uint16_t>(-v));
        } else {
            clear_carry(r);
            r.ax = static_cast<uint16_t>(v);
        }
    };

    switch (ah(r)) {
        case 0x06:  // direct console I/O: output DL, or DL = FFh for input
            if ((r.dx & 0xFF) != 0xFF) {
                console_out(static_cast<uint8_t>(r.dx));
            } else if (!keys_.empty()) {
                set_al(r, keys_.front());
                keys_.erase(keys_.begin());
                r.flags &= static_cast<uint16_t>(~0x0040);  // ZF clear: a character
            } else {
                set_al(r, 0);
                r.flags |= 0x0040;
            }
            return;
        case 0x0B:  // standard-input status
            set_al(r, keys_.empty() ? 0x00 : 0xFF);
            return;
        case 0x0C:  // flush the keyboard buffer, then run function AL
            keys_.clear();
            if (al(r) != 0x00) {
                error("int 21h AX=" + hex(r.ax, 4) + "h: flush followed by input not modelled");
            }
            return;
        case 0x25:  // set interrupt vector AL to DS:DX
            set_vector(al(r), SysFar{r.dx, r.ds});
            return;
        case 0x2F:  // the disk transfer area's address into ES:BX
            r.es = psp_;
            r.bx = kDtaOffset;
            return;
        case 0x4E: {  // find the first file named DS:DX (attributes CX): its entry in the DTA
            std::string name = name_at(r.ds, r.dx);
            long long size = files_.find(name);
            if (size < 0) {
                set_carry(r, kNoMoreFiles);
                return;
            }
            std::memset(mem_.at(Memory::linear(psp_, kDtaOffset)), 0, 0x2B);
            mem_.pokeb(psp_, kDtaOffset + kFoundAttribute, 0x20);  // archive
            mem_.pokew(psp_, kDtaOffset + kFoundSize, static_cast<uint16_t>(size));
            mem_.pokew(psp_, kDtaOffset + kFoundSize + 2, static_cast<uint16_t>(size >> 16));
            size_t slash = name.find_last_of("\\/:");
            std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
            for (size_t i = 0; i < base.size() && i < 12; ++i) {
                mem_.pokeb(psp_, static_cast<uint16_t>(kDtaOffset + kFoundName + i),
                           static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(base[i]))));
            }
            clear_carry(r);
            r.ax = 0;
            return;
        }
        case 0x35: {  // get interrupt vector AL into ES:BX
            SysFar v = vector(al(r));
            r.bx = v.off;
            r.es = v.seg;
            return;
        }
        case 0x3D:  // open
            if (al(r) != 0x00) {
                error("int 21h AX=" + hex(r.ax, 4) + "h: only opening for reading is modelled");
                set_carry(r, kDosBadAccess);
                return;
            }
            files_.remove_device(kDisplayDevice);
            if (probes_.display_device) {
                files_.add_device(kDisplayDevice, probes_.display_read_fails);
            }
            dos_result(files_.open_read(name_at(r.ds, r.dx)));
            return;
        case 0x3E:  // close
            if (files_.close(r.bx)) {
                clear_carry(r);
            } else {
                set_carry(r, kDosBadHandle);
            }
            return;
        case 0x3F: {  // read CX bytes into DS:DX
            uint32_t at = Memory::linear(r.ds, r.dx);
            if (!Memory::fits(at, r.cx)) {
                error("int 21h 3Fh: buffer beyond the address space");
                set_carry(r, kDosAccessDenied);
                return;
            }
            dos_result(files_.read(r.bx, mem_.at(at), r.cx));
            return;
        }
        case 0x42: {  // seek: CX:DX from origin AL; DX:AX = new position
            auto offset = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
            long long pos = files_.seek(r.bx, offset, al(r));
            if (pos < 0) {
                set_carry(r, static_cast<uint16_t>(-pos));
            } else {
                clear_carry(r);
                r.ax = static_cast<uint16_t>(pos);
                r.dx = static_cast<uint16_t>(pos >> 16);
            }
            return;
        }
        case 0x44:
            if (al(r) == 0x02) {  // read control data from a device
                uint32_t at = Memory::linear(r.ds, r.dx);
                dos_result(files_.read_control(r.bx, mem_.at(at), r.cx));
                return;
            }
            if (al(r) == 0x12) {  // answered by some DOS versions only
                if (probes_.dos_4412_answers) {
                    clear_carry(r);
                } else {
                    set_carry(r, 0x0001);  // invalid function
                }
                return;
            }
            break;
        case 0x48: {  // allocate BX paragraphs
            uint16_t largest = 0;
            uint16_t seg = dos_memory_.allocate(r.bx, psp_, &largest);
            if (seg == 0) {
                set_carry(r, 0x0008);  // insufficient memory
                r.bx = largest;
            } else {
                clear_carry(r);
                r.ax = seg;
            }
            return;
        }
        case 0x49:  // free the block at ES
            if (dos_memory_.release(r.es)) {
                clear_carry(r);
            } else {
                error("int 21h 49h: ES=" + hex(r.es, 4) + "h names no memory block");
                set_carry(r, 0x0009);  // invalid memory block address
            }
            return;
        case 0x4C:  // terminate with return code AL
            end_program();
            throw ProgramExit{al(r)};
        case 0x63:  // AL = 0: DS:SI = the double-byte lead-byte table
            if (al(r) == 0x00) {
                std::memcpy(mem_.at(Memory::linear(kDosDataSeg, kLeadByteTableOff)), kLeadBytes932,
                            sizeof kLeadBytes932);
                mem_.pokeb(kDosDataSeg, kLeadByteTableOff, probes_.lead_byte_first);
                if (probes_.lead_byte_first == 0) {
                    mem_.pokeb(kDosDataSeg, kLeadByteTableOff + 1, 0);
                }
                r.ds = kDosDataSeg;
                r.si = kLeadByteTableOff;
                set_al(r, 0);
                return;
            }
            break;
        default:
            break;
    }
    error("int 21h AX=" + hex(r.ax, 4) + "h: DOS function not modelled");
    set_carry(r, 0x0001);
}

}  // namespace host
