// DOS's services on the model: interrupt 21h (the functions the program
// uses, one handler each, found by AH in a table) and interrupt 29h (fast
// console output).
#include <array>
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

// A DOS result: AX on success, the error code with the carry set otherwise.
void dos_result(SysRegs& r, long long v) {
    if (v < 0) {
        set_carry(r, static_cast<uint16_t>(-v));
    } else {
        clear_carry(r);
        r.ax = static_cast<uint16_t>(v);
    }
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

struct DosFunctions {
    using Handler = void (*)(Machine&, SysRegs&);

    static void not_modelled(Machine& m, SysRegs& r) {
        m.error("int 21h AX=" + hex(r.ax, 4) + "h: DOS function not modelled");
        set_carry(r, 0x0001);
    }

    // A zero-ended name at seg:off (128 bytes at most).
    static std::string name_at(Machine& m, uint16_t seg, uint16_t off) {
        std::string s;
        for (uint16_t i = 0; i < 128; ++i) {
            uint8_t c = m.mem_.peekb(seg, static_cast<uint16_t>(off + i));
            if (c == 0) {
                break;
            }
            s.push_back(static_cast<char>(c));
        }
        return s;
    }

    // 06h: direct console I/O: output DL, or DL = FFh for input.
    static void direct_console(Machine& m, SysRegs& r) {
        if ((r.dx & 0xFF) != 0xFF) {
            m.console_out(static_cast<uint8_t>(r.dx));
        } else if (!m.keys_.empty()) {
            set_al(r, m.keys_.front());
            m.keys_.erase(m.keys_.begin());
            r.flags &= static_cast<uint16_t>(~0x0040);  // ZF clear: a character
        } else {
            set_al(r, 0);
            r.flags |= 0x0040;
        }
    }

    // 0Bh: standard-input status.
    static void input_status(Machine& m, SysRegs& r) {
        m.owed_ += m.key_check_cost_;
        set_al(r, m.keys_.empty() ? 0x00 : 0xFF);
    }

    // 0Ch: flush the keyboard buffer, then run function AL.
    static void flush_input(Machine& m, SysRegs& r) {
        m.keys_.clear();
        if (al(r) != 0x00) {
            m.error("int 21h AX=" + hex(r.ax, 4) + "h: flush followed by input not modelled");
        }
    }

    // 25h: set interrupt vector AL to DS:DX.
    static void set_vector(Machine& m, SysRegs& r) { m.set_vector(al(r), SysFar{r.dx, r.ds}); }

    // 2Fh: the disk transfer area's address into ES:BX.
    static void get_dta(Machine& m, SysRegs& r) {
        r.es = m.psp_;
        r.bx = kDtaOffset;
    }

    // 35h: get interrupt vector AL into ES:BX.
    static void get_vector(Machine& m, SysRegs& r) {
        SysFar v = m.vector(al(r));
        r.bx = v.off;
        r.es = v.seg;
    }

    // 3Dh: open the file named DS:DX (for reading only).
    static void open(Machine& m, SysRegs& r) {
        if (al(r) != 0x00) {
            m.error("int 21h AX=" + hex(r.ax, 4) + "h: only opening for reading is modelled");
            set_carry(r, kDosBadAccess);
            return;
        }
        m.files_.remove_device(kDisplayDevice);
        if (m.probes_.display_device) {
            m.files_.add_device(kDisplayDevice, m.probes_.display_read_fails);
        }
        dos_result(r, m.files_.open_read(name_at(m, r.ds, r.dx)));
    }

    // 3Eh: close handle BX.
    static void close(Machine& m, SysRegs& r) {
        if (m.files_.close(r.bx)) {
            clear_carry(r);
        } else {
            set_carry(r, kDosBadHandle);
        }
    }

    // 3Fh: read CX bytes from handle BX into DS:DX.
    static void read(Machine& m, SysRegs& r) {
        uint32_t at = Memory::linear(r.ds, r.dx);
        if (!Memory::fits(at, r.cx)) {
            m.error("int 21h 3Fh: buffer beyond the address space");
            set_carry(r, kDosAccessDenied);
            return;
        }
        dos_result(r, m.files_.read(r.bx, m.mem_.at(at), r.cx));
    }

    // 42h: seek handle BX by CX:DX from origin AL; DX:AX = the new position.
    static void seek(Machine& m, SysRegs& r) {
        auto offset = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
        long long pos = m.files_.seek(r.bx, offset, al(r));
        if (pos < 0) {
            set_carry(r, static_cast<uint16_t>(-pos));
        } else {
            clear_carry(r);
            r.ax = static_cast<uint16_t>(pos);
            r.dx = static_cast<uint16_t>(pos >> 16);
        }
    }

    // 44h: device control: AL = 02h reads control data from a device; AL =
    // 12h is answered by some DOS versions only.
    static void ioctl(Machine& m, SysRegs& r) {
        if (al(r) == 0x02) {
            uint32_t at = Memory::linear(r.ds, r.dx);
            dos_result(r, m.files_.read_control(r.bx, m.mem_.at(at), r.cx));
        } else if (al(r) == 0x12) {
            if (m.probes_.dos_4412_answers) {
                clear_carry(r);
            } else {
                set_carry(r, 0x0001);  // invalid function
            }
        } else {
            not_modelled(m, r);
        }
    }

    // 48h: allocate BX paragraphs.
    static void allocate(Machine& m, SysRegs& r) {
        uint16_t largest = 0;
        uint16_t seg = m.dos_memory_.allocate(r.bx, m.psp_, &largest);
        if (seg == 0) {
            set_carry(r, 0x0008);  // insufficient memory
            r.bx = largest;
        } else {
            clear_carry(r);
            r.ax = seg;
        }
    }

    // 49h: free the block at ES.
    static void release(Machine& m, SysRegs& r) {
        if (m.dos_memory_.release(r.es)) {
            clear_carry(r);
        } else {
            m.error("int 21h 49h: ES=" + hex(r.es, 4) + "h names no memory block");
            set_carry(r, 0x0009);  // invalid memory block address
        }
    }

    // 4Ch: terminate with return code AL.
    static void terminate(Machine& m, SysRegs& r) {
        m.end_program();
        throw ProgramExit{al(r)};
    }

    // 4Eh: find the first file named DS:DX (attributes CX): its entry in the DTA.
    static void find_first(Machine& m, SysRegs& r) {
        std::string name = name_at(m, r.ds, r.dx);
        long long size = m.files_.find(name);
        if (size < 0) {
            set_carry(r, kNoMoreFiles);
            return;
        }
        Memory& mem = m.mem_;
        uint16_t psp = m.psp_;
        std::memset(mem.at(Memory::linear(psp, kDtaOffset)), 0, 0x2B);
        mem.pokeb(psp, kDtaOffset + kFoundAttribute, 0x20);  // archive
        mem.pokew(psp, kDtaOffset + kFoundSize, static_cast<uint16_t>(size));
        mem.pokew(psp, kDtaOffset + kFoundSize + 2, static_cast<uint16_t>(size >> 16));
        size_t slash = name.find_last_of("\\/:");
        std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        for (size_t i = 0; i < base.size() && i < 12; ++i) {
            mem.pokeb(psp, static_cast<uint16_t>(kDtaOffset + kFoundName + i),
                      static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(base[i]))));
        }
        clear_carry(r);
        r.ax = 0;
    }

    // 63h: AL = 0: DS:SI = the double-byte lead-byte table.
    static void lead_bytes(Machine& m, SysRegs& r) {
        if (al(r) != 0x00) {
            not_modelled(m, r);
            return;
        }
        Memory& mem = m.mem_;
        std::memcpy(mem.at(Memory::linear(kDosDataSeg, kLeadByteTableOff)), kLeadBytes932,
                    sizeof kLeadBytes932);
        mem.pokeb(kDosDataSeg, kLeadByteTableOff, m.probes_.lead_byte_first);
        if (m.probes_.lead_byte_first == 0) {
            mem.pokeb(kDosDataSeg, kLeadByteTableOff + 1, 0);
        }
        r.ds = kDosDataSeg;
        r.si = kLeadByteTableOff;
        set_al(r, 0);
    }

    static constexpr std::array<Handler, 256> table() {
        std::array<Handler, 256> t{};
        t.fill(&not_modelled);
        t[0x06] = &direct_console;
        t[0x0B] = &input_status;
        t[0x0C] = &flush_input;
        t[0x25] = &set_vector;
        t[0x2F] = &get_dta;
        t[0x35] = &get_vector;
        t[0x3D] = &open;
        t[0x3E] = &close;
        t[0x3F] = &read;
        t[0x42] = &seek;
        t[0x44] = &ioctl;
        t[0x48] = &allocate;
        t[0x49] = &release;
        t[0x4C] = &terminate;
        t[0x4E] = &find_first;
        t[0x63] = &lead_bytes;
        return t;
    }
};

namespace {
constexpr std::array<DosFunctions::Handler, 256> kDosFunctions = DosFunctions::table();
}  // namespace

void Machine::dos_service(SysRegs& r) {
    kDosFunctions[ah(r)](*this, r);
}

}  // namespace host
