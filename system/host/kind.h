// The machine kinds the model has, and the layout a machine starts with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class MachineKind {
    kPc98,       // PC-9801, 5/10 MHz series: tone clock 2,457,600 Hz
    kPc98_8MHz,  // PC-9801, 8 MHz series: tone clock 1,996,800 Hz
    kDosV,       // PC/AT compatible with DOS/V: tone clock 1,193,180 Hz
};

const char* kind_name(MachineKind kind);
// The kind's tone clock (the 8253's) in hertz.
uint32_t tone_clock_of(MachineKind kind);
// `v` in upper-case hexadecimal, `digits` wide, for messages.
std::string hex(unsigned v, int digits);
std::optional<MachineKind> parse_kind(std::string_view name);
bool is_pc98(MachineKind kind);

struct MachineConfig {
    uint16_t memory_top = 0xA000;  // first paragraph above conventional memory
    // The program's own block, PSP included: what warbloom.exe asks DOS for
    // (its image, data and stack), with room to grow.
    uint16_t program_paras = 0x0780;
    // PC/AT: a mouse driver resident on interrupt 33h (else vector 33h is
    // 0:0 and the mouse goes nowhere).
    bool mouse_driver = true;
    // The driver saves and restores its state (functions 15h to 17h); else
    // it answers none of them, as a driver before version 6 of Microsoft's.
    bool mouse_driver_saves_state = true;
};

}  // namespace host
