// The BIOS of each machine kind: its ROM words and data bytes, its handlers
// of the hardware lines, the services that machine detection probes (with
// the answers a test may change), the PC-9801's CRT BIOS and the PC/AT's
// timer, which keeps the time of day (system/host/bios.cpp, bios_timer.cpp).
#pragma once

#include <cstdint>

#include "system/host/errors.h"
#include "system/host/kind.h"
#include "system/host/memory.h"
#include "system/platform.h"

namespace host {

// How the BIOS and DOS answer the probes of machine detection. Each kind
// starts with its own answers; a test may change any of them. ROM words
// and BIOS data bytes are plain memory: set them with memory().
struct ProbeAnswers {
    bool video_query_answers = false;  // int 10h AH=0Fh: AX becomes video_query_ax
    uint16_t video_query_ax = 0x5003;  // 80 columns, mode 3
    uint16_t multiplex_4f01_bx = 0;    // int 2Fh AX=4F01h: BX returned, 0 = no answer
    uint16_t video_5001_bx = 0;        // int 10h AX=5001h: BX returned, 0 = no answer
    bool dos_4412_answers = false;     // int 21h AX=4412h clears the carry
    bool int15_4900_answers = false;   // int 15h AX=4900h clears the carry
    uint8_t int15_4900_bl = 0;         // and returns this BL
    // Unanswered, int 15h AX=4900h comes back with every register and flag
    // as it went in (a BIOS that does not know the function); else with the
    // carry set and AH = 86h (a BIOS that says it does not support it).
    bool int15_4900_ignored = false;
    uint8_t lead_byte_first = 0x81;   // first byte of the DOS lead-byte table
    bool display_device = false;      // "$IBMADSP" can be opened
    bool display_read_fails = false;  // and refuses its control-data read
};

class Board;
class Processor;

class Bios {
public:
    // The kind's ROM words and BIOS data bytes are set at once.
    Bios(MachineKind kind, Memory& memory, Processor& cpu, Board& board, Errors& errors);
    Bios(const Bios&) = delete;
    Bios& operator=(const Bios&) = delete;

    // The BIOS's vectors and services.
    void install();

    ProbeAnswers& probes() { return probes_; }
    const ProbeAnswers& probes() const { return probes_; }

    // The PC/AT BIOS's timer (vector 08h, 18.2 ticks a second)
    // The tick count since midnight (0040:006C) and the midnight flag
    // (0040:0070), as the BIOS keeps them.
    static constexpr uint32_t kBiosTicksPerDay = 0x1800B0;
    uint32_t bios_ticks() const;
    void set_bios_ticks(uint32_t ticks);
    bool bios_midnight() const;

private:
    void crt_bios(SysRegs& r);
    void video_service(SysRegs& r);
    void multiplex_service(SysRegs& r);
    void int15_service(SysRegs& r);
    void install_bios_timer();
    void bios_timer();

    MachineKind kind_;
    Memory& mem_;
    Processor& cpu_;
    Board& board_;
    Errors& errors_;
    ProbeAnswers probes_;
};

}  // namespace host
