// What the checker's three readers share: the file's bytes with their lines
// and columns, the findings, and the reader of each file kind (BGM, EFS,
// GXP), each run after the program's own load of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "front/check/check.h"

namespace front {

// Ticks of the PC/AT real-time clock's periodic interrupt a second, while
// the playback timer runs.
constexpr double kRtcRateHz = 8192.0;

// The bytes of a file the checker keeps: far more than the program's loaders
// ever read (64 KiB at most), so that its findings and the FM driver's
// reading see all the program can; the rest of a larger file is only
// looked through for text.
constexpr size_t kKeptBytes = size_t{1} << 20;

struct CheckContext {
    std::string bytes;    // the file as the program's file access finds it, up to kKeptBytes
    bool loaded = false;  // the program loaded it (else it refused it)
    CheckResult& result;
    uint64_t size = 0;  // the file's whole size
    // The offset of the first byte past `bytes` that is neither a blank nor
    // a line end, or npos.
    uint64_t text_after = std::string::npos;

    // A finding at byte `offset` of the file.
    void find(size_t offset, Finding::Kind kind, std::string text);
    // The offset of the first byte from `offset` on that is neither a blank
    // nor a line end; `offset` when there is none.
    size_t first_text_from(size_t offset) const;
    // Whether the file holds a byte that is neither a blank nor a line end
    // at `offset` or after it.
    bool has_text_from(size_t offset) const;
};

// The seconds that `ticks` engine ticks last at tempo `tempo` on each
// machine kind (pc98, pc98-8mhz, dosv), added to `seconds`.
void add_tick_seconds(uint64_t ticks, int tempo, double seconds[3]);

// A byte as a finding shows it: itself when printable ASCII, else <xx>.
std::string shown_byte(uint8_t b);

// Each reader runs after the program's load: with `loaded`, on the engine
// (or the FM driver) as the load left it.
void check_songs(CheckContext& context);
void check_effects(CheckContext& context);
void check_fm(CheckContext& context);

}  // namespace front
