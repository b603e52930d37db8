// DOS's services on the model: the program's layout as DOS starts it and
// ends it, interrupt 21h (the functions the program uses, one handler each,
// found by AH in a table), interrupt 29h (fast console output), the console
// and standard output, and the data the program hands DOS.
#include <array>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "system/host/bios.h"
#include "system/host/dos.h"
#include "system/host/processor.h"
#include "system/host/time_base.h"

namespace host {

namespace {

// The DOS data area holding the double-byte lead-byte table.
constexpr uint16_t kDosDataSeg = 0x0070;
constexpr uint16_t kLeadByteTableOff = 0x0000;
// Code page 932 lead-byte ranges, ended by a zero pair.
constexpr uint8_t kLeadBytes932[] = {0x81, 0x9F, 0xE0, 0xFC, 0x00, 0x00};

constexpr char kDisplayDevice[] = "$IBMADSP";

// The program's layout in conventional memory, as DOS leaves it: an
// environment block, then the program's own block with its PSP.
constexpr uint16_t kFirstMcb = 0x0700;
constexpr uint16_t kEnvParas = 0x0010;
// Offset in the program's segment where data handed to DOS is staged.
constexpr uint16_t kStageBase = 0x0100;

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

void Dos::install() {
    // DOS's services, called at every key check: a plain call.
    cpu_.set_vector(VEC_DOS, Processor::service_address(VEC_DOS));
    cpu_.bind_routine(
        Processor::service_address(VEC_DOS),
        Processor::Routine{[](void* dos, SysRegs& r) { static_cast<Dos*>(dos)->dos_service(r); },
                           this});
    // DOS's own terminate address, Ctrl-Break and critical-error handlers.
    cpu_.install(0x22, [](SysRegs&) {});
    cpu_.install(VEC_CTRL_BREAK, [](SysRegs& r) { r.flags |= FLAG_CARRY; });
    cpu_.install(0x24, [](SysRegs&) {});
    cpu_.install(VEC_FAST_CONSOLE, [this](SysRegs& r) { fast_console(r); });
}

void Dos::setup_program(const MachineConfig& config) {
    if (config.memory_top <= kFirstMcb + 1 + kEnvParas + 1 + config.program_paras) {
        throw std::invalid_argument("memory_top leaves no room for the program");
    }
    dos_memory_.reset(kFirstMcb, config.memory_top);
    uint16_t largest = 0;
    const uint16_t future_psp = kFirstMcb + 1 + kEnvParas + 1;
    uint16_t env = dos_memory_.allocate(kEnvParas, future_psp, &largest);
    psp_ = dos_memory_.allocate(config.program_paras, future_psp, &largest);
    program_paras_ = config.program_paras;

    // Environment: no variables, then the count word and the program's path.
    mem_.pokeb(env, 0, 0);
    mem_.pokew(env, 1, 1);
    for (size_t i = 0; i < sizeof kProgramPath; ++i) {
        mem_.pokeb(env, static_cast<uint16_t>(3 + i), static_cast<uint8_t>(kProgramPath[i]));
    }
    // PSP: INT 20h, the paragraph after the block, the environment, an
    // empty command tail.
    mem_.pokew(psp_, 0x00, 0x20CD);
    mem_.pokew(psp_, 0x02, static_cast<uint16_t>(psp_ + program_paras_));
    mem_.pokew(psp_, 0x2C, env);
    // The parent's terminate, Ctrl-Break and critical-error vectors, which
    // DOS puts back when the program ends.
    for (int i = 0; i < 3; ++i) {
        SysFar v = cpu_.vector(static_cast<uint8_t>(0x22 + i));
        mem_.pokew(psp_, static_cast<uint16_t>(0x0A + 4 * i), v.off);
        mem_.pokew(psp_, static_cast<uint16_t>(0x0C + 4 * i), v.seg);
    }
    mem_.pokeb(psp_, 0x80, 0);
    mem_.pokeb(psp_, 0x81, 0x0D);
}

void Dos::fast_console(SysRegs& r) {
    console_out(al(r));
}

void Dos::end_program() {
    for (int i = 0; i < 3; ++i) {
        cpu_.set_vector(static_cast<uint8_t>(0x22 + i),
                        SysFar{mem_.peekw(psp_, static_cast<uint16_t>(0x0A + 4 * i)),
                               mem_.peekw(psp_, static_cast<uint16_t>(0x0C + 4 * i))});
    }
    for (const MemoryBlock& b : dos_memory_.blocks()) {
        if (b.owner == psp_ && b.segment != psp_ && b.segment != mem_.peekw(psp_, 0x2C)) {
            dos_memory_.release(b.segment);
        }
    }
}

void Dos::not_modelled(SysRegs& r) {
    errors_.add("int 21h AX=" + hex(r.ax, 4) + "h: DOS function not modelled");
    set_carry(r, 0x0001);
}

// A zero-ended name at seg:off (128 bytes at most).
std::string Dos::name_at(uint16_t seg, uint16_t off) const {
    std::string s;
    for (uint16_t i = 0; i < 128; ++i) {
        uint8_t c = mem_.peekb(seg, static_cast<uint16_t>(off + i));
        if (c == 0) {
            break;
        }
        s.push_back(static_cast<char>(c));
    }
    return s;
}

// 06h: direct console I/O: output DL, or DL = FFh for input.
void Dos::direct_console(SysRegs& r) {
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
}

// 0Bh: standard-input status.
void Dos::input_status(SysRegs& r) {
    time_.owe_key_check();
    set_al(r, keys_.empty() ? 0x00 : 0xFF);
}

// 0Ch: flush the keyboard buffer, then run function AL.
void Dos::flush_input(SysRegs& r) {
    keys_.clear();
    if (al(r) != 0x00) {
        errors_.add("int 21h AX=" + hex(r.ax, 4) + "h: flush followed by input not modelled");
    }
}

// 25h: set interrupt vector AL to DS:DX.
void Dos::set_vector(SysRegs& r) {
    cpu_.set_vector(al(r), SysFar{r.dx, r.ds});
}

// 2Fh: the disk transfer area's address into ES:BX.
void Dos::get_dta(SysRegs& r) {
    r.es = psp_;
    r.bx = kDtaOffset;
}

// 35h: get interrupt vector AL into ES:BX.
void Dos::get_vector(SysRegs& r) {
    SysFar v = cpu_.vector(al(r));
    r.bx = v.off;
    r.es = v.seg;
}

// 3Dh: open the file named DS:DX (for reading only).
void Dos::open(SysRegs& r) {
    if (al(r) != 0x00) {
        errors_.add("int 21h AX=" + hex(r.ax, 4) + "h: only opening for reading is modelled");
        set_carry(r, kDosBadAccess);
        return;
    }
    files_.remove_device(kDisplayDevice);
    if (bios_.probes().display_device) {
        files_.add_device(kDisplayDevice, bios_.probes().display_read_fails);
    }
    dos_result(r, files_.open_read(name_at(r.ds, r.dx)));
}

// 3Eh: close handle BX.
void Dos::close(SysRegs& r) {
    if (files_.close(r.bx)) {
        clear_carry(r);
    } else {
        set_carry(r, kDosBadHandle);
    }
}

// 3Fh: read CX bytes from handle BX into DS:DX.
void Dos::read(SysRegs& r) {
    uint32_t at = Memory::linear(r.ds, r.dx);
    if (!Memory::fits(at, r.cx)) {
        errors_.add("int 21h 3Fh: buffer beyond the address space");
        set_carry(r, kDosAccessDenied);
        return;
    }
    dos_result(r, files_.read(r.bx, mem_.at(at), r.cx));
}

// 42h: seek handle BX by CX:DX from origin AL; DX:AX = the new position.
void Dos::seek(SysRegs& r) {
    auto offset = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
    long long pos = files_.seek(r.bx, offset, al(r));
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
void Dos::ioctl(SysRegs& r) {
    if (al(r) == 0x02) {
        uint32_t at = Memory::linear(r.ds, r.dx);
        dos_result(r, files_.read_control(r.bx, mem_.at(at), r.cx));
    } else if (al(r) == 0x12) {
        if (bios_.probes().dos_4412_answers) {
            clear_carry(r);
        } else {
            set_carry(r, 0x0001);  // invalid function
        }
    } else {
        not_modelled(r);
    }
}

// 48h: allocate BX paragraphs.
void Dos::allocate(SysRegs& r) {
    uint16_t largest = 0;
    uint16_t seg = dos_memory_.allocate(r.bx, psp_, &largest);
    if (seg == 0) {
        set_carry(r, 0x0008);  // insufficient memory
        r.bx = largest;
    } else {
        clear_carry(r);
        r.ax = seg;
    }
}

// 49h: free the block at ES.
void Dos::release(SysRegs& r) {
    if (dos_memory_.release(r.es)) {
        clear_carry(r);
    } else {
        errors_.add("int 21h 49h: ES=" + hex(r.es, 4) + "h names no memory block");
        set_carry(r, 0x0009);  // invalid memory block address
    }
}

// 4Ch: terminate with return code AL.
void Dos::terminate(SysRegs& r) {
    end_program();
    throw ProgramExit{al(r)};
}

// 4Eh: find the first file named DS:DX (attributes CX): its entry in the DTA.
void Dos::find_first(SysRegs& r) {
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
}

// 63h: AL = 0: DS:SI = the double-byte lead-byte table.
void Dos::lead_bytes(SysRegs& r) {
    if (al(r) != 0x00) {
        not_modelled(r);
        return;
    }
    std::memcpy(mem_.at(Memory::linear(kDosDataSeg, kLeadByteTableOff)), kLeadBytes932,
                sizeof kLeadBytes932);
    mem_.pokeb(kDosDataSeg, kLeadByteTableOff, bios_.probes().lead_byte_first);
    if (bios_.probes().lead_byte_first == 0) {
        mem_.pokeb(kDosDataSeg, kLeadByteTableOff + 1, 0);
    }
    r.ds = kDosDataSeg;
    r.si = kLeadByteTableOff;
    set_al(r, 0);
}

constexpr std::array<Dos::Handler, 256> Dos::function_table() {
    std::array<Handler, 256> t{};
    t.fill(&Dos::not_modelled);
    t[0x06] = &Dos::direct_console;
    t[0x0B] = &Dos::input_status;
    t[0x0C] = &Dos::flush_input;
    t[0x25] = &Dos::set_vector;
    t[0x2F] = &Dos::get_dta;
    t[0x35] = &Dos::get_vector;
    t[0x3D] = &Dos::open;
    t[0x3E] = &Dos::close;
    t[0x3F] = &Dos::read;
    t[0x42] = &Dos::seek;
    t[0x44] = &Dos::ioctl;
    t[0x48] = &Dos::allocate;
    t[0x49] = &Dos::release;
    t[0x4C] = &Dos::terminate;
    t[0x4E] = &Dos::find_first;
    t[0x63] = &Dos::lead_bytes;
    return t;
}

// Console and standard output

void Dos::console_out(uint8_t byte) {
    time_.owe_console_char();
    if (recorder_ != nullptr) {
        recorder_->console.push_back(static_cast<char>(byte));
    }
    if (console_sink_) {
        console_sink_(byte);
    }
}

void Dos::stdout_out(std::string_view bytes) {
    if (recorder_ != nullptr) {
        recorder_->standard_output.append(bytes);
    }
    if (stdout_sink_) {
        stdout_sink_(bytes);
    }
}

// Data handed to DOS

SysFar Dos::stage(const void* src, uint16_t size, void* copy_back) {
    uint32_t room = uint32_t{program_paras_} * 16 - kRoutineArea;
    if (uint32_t{kStageBase} + stage_next_ + size > room) {
        errors_.add("staging: " + std::to_string(size) + " bytes do not fit the program's block");
        stage_next_ = 0;
    }
    uint16_t off = static_cast<uint16_t>(kStageBase + stage_next_);
    std::memcpy(mem_.at(Memory::linear(psp_, off)), src, size);
    staged_.push_back(Staged{off, size, copy_back});
    stage_next_ = static_cast<uint16_t>(stage_next_ + size);
    return SysFar{off, psp_};
}

void Dos::unpack() {
    for (const Staged& s : staged_) {
        if (s.copy_back != nullptr) {
            std::memcpy(s.copy_back, mem_.at(Memory::linear(psp_, s.off)), s.size);
        }
    }
    staged_.clear();
    stage_next_ = 0;
}

void Dos::dos_service(SysRegs& r) {
    static constexpr std::array<Handler, 256> kFunctions = function_table();
    (this->*kFunctions[ah(r)])(r);
}

}  // namespace host
