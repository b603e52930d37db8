// The YM2203's tables, as its application manual and the published analyses
// of the chip describe them: the quarter-wave log-sine and the power
// (exponent) table of the operators' output, the detune table by key code,
// the envelope generator's counter shifts and increment patterns by rate,
// and the SSG's level steps.
#pragma once

#include <cstdint>

namespace host::opn {

// An operator's phase: a 20-bit counter whose top 10 bits index the sine.
inline constexpr int kPhaseBits = 20;
inline constexpr int kSineSteps = 1024;

// Attenuations are in the chip's log domain: 1/256 of a factor of 2 (about
// 0.0235 dB) a step. The envelope's 10 bits (0.09375 dB a step) are four of
// these steps each.
inline constexpr int kPowerSteps = 6400;
// From this attenuation on the power table gives exactly 0: an operator whose
// envelope and total level reach it is silent at every phase (about 78 dB).
inline constexpr int kSilentAttenuation = 13 << 8;

struct Tables {
    // The log-sine over a whole cycle: the attenuation of |sin|, plus
    // kPowerSteps in the second half of the cycle, where the sine is negative.
    uint16_t sine[kSineSteps];
    // The linear output (13 bits, at most 8,168) of an attenuation, and from
    // kPowerSteps on the same negated: power[sine[phase] + attenuation] is an
    // operator's output.
    int16_t power[2 * kPowerSteps];
};

// Built once, from the formulas: sine[i] = -log2(sin((i + 1/2) pi / 512))
// in 1/256 steps, power[x] = 2^(1 - (x + 1) / 256) x 4,096 rounded, as a
// mantissa of 8 bits shifted by x / 256.
const Tables& tables();

// The detune added to the phase increment (before MUL), by DT's magnitude
// (1-3; 0 adds nothing) and the key code (block x 4 + the note's two bits).
inline constexpr uint8_t kDetune[4][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
     2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,
     5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,
     8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// The envelope generator runs every third sample on a counter; an operator
// at rate R (0-63) moves when the counter's low kEgShift(R) bits are 0, by
// the increment that the next three bits pick from its pattern.
constexpr int eg_shift(int rate) {
    return rate < 48 ? 11 - (rate >> 2) : 0;
}

inline constexpr uint8_t kEgIncrement[19][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},  // rates 0-47, rate % 4 == 0
    {0, 1, 0, 1, 1, 1, 0, 1},  // rate % 4 == 1
    {0, 1, 1, 1, 0, 1, 1, 1},  // rate % 4 == 2
    {0, 1, 1, 1, 1, 1, 1, 1},  // rate % 4 == 3
    {1, 1, 1, 1, 1, 1, 1, 1},  // 48
    {1, 1, 1, 2, 1, 1, 1, 2},  // 49
    {1, 2, 1, 2, 1, 2, 1, 2},  // 50
    {1, 2, 2, 2, 1, 2, 2, 2},  // 51
    {2, 2, 2, 2, 2, 2, 2, 2},  // 52
    {2, 2, 2, 4, 2, 2, 2, 4},  // 53
    {2, 4, 2, 4, 2, 4, 2, 4},  // 54
    {2, 4, 4, 4, 2, 4, 4, 4},  // 55
    {4, 4, 4, 4, 4, 4, 4, 4},  // 56
    {4, 4, 4, 8, 4, 4, 4, 8},  // 57
    {4, 8, 4, 8, 4, 8, 4, 8},  // 58
    {4, 8, 8, 8, 4, 8, 8, 8},  // 59
    {8, 8, 8, 8, 8, 8, 8, 8},  // 60-63
    {0, 0, 0, 0, 0, 0, 0, 0},  // rates 0 and 1: the envelope stands
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// The row of kEgIncrement for a rate.
constexpr int eg_pattern(int rate) {
    if (rate < 2) {
        return 17;
    }
    if (rate < 48) {
        return rate & 3;
    }
    return rate >= 60 ? 16 : 4 + (rate - 48);
}

// The SSG's 32 level steps of 1.5 dB (a level register's 4 bits L are the
// steps 2L + 1; step 0 and level 0 are silent), as a fraction of full level.
inline constexpr int kSsgSteps = 32;
float ssg_step_amplitude(int step);

}  // namespace host::opn
