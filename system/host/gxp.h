// The GXP reader: the text of a GXP file (docs/gxp-format.md) into songs of
// six voices (three FM channels and the three SSG channels of the FM
// board's YM2203), each a list of notes timed in ticks of the tone clock,
// and the file's FM voice definitions in the chip's own terms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One operator of an FM voice, in the chip's register fields: attack, first
// decay, second decay (sustain) and release rates, sustain level, total
// level (0.75 dB steps of attenuation), key scaling of the rates, the
// frequency multiple (0 is one half) and the detune.
struct OpnOperator {
    uint8_t ar, dr, sr, rr, sl, tl, ks, ml, dt;
};

// An FM voice: the connection of its operators (0..7), the feedback of
// operator 1 (0..7), and operators 1 to 4 (op[0] is operator 1).
struct OpnVoice {
    uint8_t connection;
    uint8_t feedback;
    OpnOperator op[4];
};

// One sound of a GXP voice: a note of `hz` (0 for a rest) for `ticks` of the
// tone clock, at volume `volume` (0..15). On an FM voice `instrument` is the
// FM voice (0..255) it sounds with; on an SSG voice `mix` is what the
// channel sounds (1 the tone, 2 the noise, 3 both) and `noise` the noise
// period (0..31) its voice set last.
struct GxpNote {
    double hz;
    uint64_t ticks;
    uint8_t instrument;
    uint8_t volume;
    uint8_t mix = 1;
    uint8_t noise = 0;
};

struct GxpSong {
    std::vector<GxpNote> voices[6];  // 0..2 the FM channels, 3..5 the SSG channels A to C
    uint64_t length = 0;             // ticks of the longest voice: the song repeats after it
};

struct GxpData {
    std::vector<GxpSong> songs;
    // Every FM voice number: the built-ins at 0..3 unless the file redefines
    // them, the file's definitions, and the built-in 0 at every other number
    // (which no note of the file selects).
    std::array<OpnVoice, 256> fm_voices;
};

// Where and why a GXP text is refused: the byte offset in the text of what
// is refused, its line (from 1), and the reason without the line.
struct GxpRefusal {
    size_t offset = 0;
    size_t line = 0;
    std::string reason;
};

// The songs and FM voices of a GXP text, durations in ticks of a `clock_hz`
// tone clock; nothing when the text is not GXP, with "line N: " and the
// reason in `why`, or the place and the reason in `refusal`. Reading stops
// at the END line; a text without one is refused.
std::optional<GxpData> parse_gxp_data(std::string_view text, uint32_t clock_hz,
                                      std::string* why = nullptr);
std::optional<GxpData> parse_gxp_located(std::string_view text, uint32_t clock_hz,
                                         GxpRefusal* refusal);

// The songs alone.
std::optional<std::vector<GxpSong>> parse_gxp(std::string_view text, uint32_t clock_hz,
                                              std::string* why = nullptr);

// The built-in FM voices: 0 electric piano, 1 bell, 2 brass, 3 bass.
const OpnVoice& builtin_fm_voice(int n);

}  // namespace host
