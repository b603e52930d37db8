// The YM2203 as heard, measured from its own output: F-number and block to
// pitch, MUL and detune, which operators each connection sends to the output
// and which modulate which, the envelope's times by rate and key scale, TL's
// 0.75 dB steps, feedback's harmonics, channel 3's own frequencies, and the
// SSG's periods, the aliasing of its squares, noise, level steps and
// envelope shapes.
#include "system/host/ym2203.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "tests/spectrum.h"

namespace {

constexpr double kFs = 3993600.0 / 72.0;
// The samples an SSG tone's first edge rings over from the start.
constexpr size_t kSsgStart = 2 * host::Ym2203::kSsgEdgeReach + 2;

// The register offset of operator 1-4 within a register block.
constexpr int kSlot[5] = {0, 0, 8, 4, 12};

struct Chip {
    host::Ym2203 chip;

    void w(int reg, int value) {
        chip.write(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
    }
    // One operator's registers: DT/MUL, TL, KS/AR, DR, SR, SL/RR.
    void op(int ch, int op, int dt_mul, int tl, int ks_ar, int dr, int sr, int sl_rr) {
        const int r = ch + kSlot[op];
        w(0x30 + r, dt_mul);
        w(0x40 + r, tl);
        w(0x50 + r, ks_ar);
        w(0x60 + r, dr);
        w(0x70 + r, sr);
        w(0x80 + r, sl_rr);
    }
    void note(int ch, int fnum, int block) {
        w(0xA4 + ch, (block << 3) | (fnum >> 8));
        w(0xA0 + ch, fnum & 0xFF);
    }
    std::vector<float> render(size_t n) {
        std::vector<float> out(n);
        chip.generate(out.data(), n);
        return out;
    }
};

// Channel 0 on connection 7 with only operator `heard` at TL 0, held at full
// level (instant attack, no decay), on MUL/DT `dt_mul`; keyed on unless
// `key` is false.
void single_operator(Chip& c, int heard, int dt_mul, int fnum, int block, bool key = true) {
    c.w(0xB0, 0x07);
    for (int k = 1; k <= 4; ++k) {
        c.op(0, k, dt_mul, k == heard ? 0 : 127, 0x1F, 0, 0, 0x0F);
    }
    c.note(0, fnum, block);
    if (key) {
        c.w(0x28, 0xF0);
    }
}

// The frequency of a periodic signal from its rising zero crossings,
// interpolated between samples.
double frequency(std::span<const float> x) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) {
                first = t;
            }
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * kFs / (last - first);
}

double rms(std::span<const float> x) {
    double sum = 0;
    for (const float v : x) {
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / static_cast<double>(x.size()));
}

double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// The envelope in dB (relative to full scale of one channel) at the middle of
// windows of `w` samples, as the peak of each window.
struct EnvelopePoint {
    double t;
    double db;
};
std::vector<EnvelopePoint> envelope(std::span<const float> x, size_t w) {
    std::vector<EnvelopePoint> points;
    for (size_t i = 0; i + w <= x.size(); i += w) {
        float peak = 0;
        for (size_t k = i; k < i + w; ++k) {
            peak = std::max(peak, std::fabs(x[k]));
        }
        if (peak > 0) {
            points.push_back({static_cast<double>(i) + static_cast<double>(w) / 2,
                              db(peak / host::Ym2203::kFmChannelPeak)});
        }
    }
    return points;
}

// A straight line through the envelope's points between `from_db` and
// `to_db` (from above): its slope in dB a sample, and the largest distance
// of a point from it.
struct Line {
    double slope;
    double worst;
};
Line fit(const std::vector<EnvelopePoint>& env, double from_db, double to_db) {
    std::vector<EnvelopePoint> p;
    for (const EnvelopePoint& e : env) {
        if (e.db <= from_db && e.db >= to_db) {
            p.push_back(e);
        }
    }
    double st = 0;
    double sd = 0;
    for (const EnvelopePoint& e : p) {
        st += e.t;
        sd += e.db;
    }
    const double n = static_cast<double>(p.size());
    const double mt = st / n;
    const double md = sd / n;
    double num = 0;
    double den = 0;
    for (const EnvelopePoint& e : p) {
        num += (e.t - mt) * (e.db - md);
        den += (e.t - mt) * (e.t - mt);
    }
    const double slope = num / den;
    double worst = 0;
    for (const EnvelopePoint& e : p) {
        worst = std::max(worst, std::fabs(md + slope * (e.t - mt) - e.db));
    }
    return {slope, worst};
}

// The envelope generator's documented timing: its 10 bits move by the rate's
// increment pattern every 3 x 2^shift samples; the shift falls by one every
// four rates from 11 (rates 0-3), and the pattern gives 4/8 to 7/8 of a step
// (from rate 48, 1 to 1.75 steps, doubling every four rates, 8 from 60).
double steps_per_sample(int rate) {
    const double quarter = ((rate & 3) + 4) / 8.0;
    if (rate >= 60) {
        return 8.0 / 3.0;
    }
    if (rate >= 48) {
        return 2 * quarter * std::exp2((rate >> 2) - 12) / 3.0;
    }
    return quarter / std::exp2(11 - (rate >> 2)) / 3.0;
}

// The time of a decay over the whole 96 dB (1,024 steps), in samples.
double decay_samples(int rate) {
    return 1024.0 / steps_per_sample(rate);
}

// How long one operator takes to decay 96 dB at DR `dr` with key scale `ks`
// on F-number `fnum` and block `block`, measured as the slope of its level
// from -12 to -60 dB.
double measured_decay(int dr, int ks, int fnum, int block, int mul) {
    Chip c;
    c.w(0xB0, 0x07);
    for (int k = 1; k <= 4; ++k) {
        c.op(0, k, mul, k == 1 ? 0 : 127, (ks << 6) | 0x1F, dr, 0, 0xFF);
    }
    c.note(0, fnum, block);
    c.w(0x28, 0x10);
    const double f = ((fnum << block) >> 1) * (mul == 0 ? 0.5 : mul) * kFs / (1 << 20);
    const auto window = static_cast<size_t>(std::ceil(kFs / f)) + 1;
    const auto n = static_cast<size_t>(decay_samples(2 * dr) * 0.8) + 4 * window;
    const std::vector<float> out = c.render(n);
    const Line line = fit(envelope(out, window), -12, -60);
    return -96.0 / line.slope;
}

}  // namespace

TEST(Ym2203, FNumberAndBlockGiveTheDocumentedFrequency) {
    struct Case {
        int fnum;
        int block;
    };
    for (const Case k : {Case{618, 4}, Case{1038, 4}, Case{1038, 2}, Case{1038, 6}, Case{1400, 0},
                         Case{2047, 7}, Case{200, 3}}) {
        Chip c;
        single_operator(c, 1, 0x01, k.fnum, k.block);
        const std::vector<float> out = c.render(static_cast<size_t>(kFs * 2));
        // fnote = F x fM x 2^(B - 1) / (72 x 2^20)
        const double expected = k.fnum * 3993600.0 * std::exp2(k.block - 1) / (72.0 * (1 << 20));
        EXPECT_NEAR(frequency(out), expected, expected * 5e-4)
            << "F-number " << k.fnum << " block " << k.block;
    }
}

TEST(Ym2203, TheHighByteTakesEffectWhenTheLowByteIsWritten) {
    Chip c;
    single_operator(c, 1, 0x01, 1038, 4);
    const double before = frequency(c.render(22000));
    c.w(0xA4, (5 << 3) | 4);  // block 5, its effect waiting for the low byte
    EXPECT_NEAR(frequency(c.render(22000)), before, 0.1);
    c.w(0xA0, 0x0E);
    EXPECT_NEAR(frequency(c.render(22000)), 2 * before, 0.2);
}

TEST(Ym2203, MulMultipliesAndDetuneShiftsByTheKeyCodesTableEntry) {
    // Block 4 (key code 18) for MUL; block 7, F-number 1038 (key code 30,
    // where the detune table gives 8, 16 and 22) for DT.
    struct Case {
        int dt_mul;
        int block;
        double increment;  // per sample, in 2^-20 of a cycle
    };
    const double base4 = (1038 << 4) >> 1;
    const double base7 = (1038 << 7) >> 1;
    for (const Case k :
         {Case{0x00, 4, base4 / 2}, Case{0x01, 4, base4}, Case{0x02, 4, 2 * base4},
          Case{0x03, 4, 3 * base4}, Case{0x07, 4, 7 * base4}, Case{0x0F, 4, 15 * base4},
          Case{0x11, 7, base7 + 8}, Case{0x21, 7, base7 + 16}, Case{0x31, 7, base7 + 22},
          Case{0x41, 7, base7}, Case{0x51, 7, base7 - 8}, Case{0x61, 7, base7 - 16},
          Case{0x71, 7, base7 - 22}, Case{0x32, 7, 2 * (base7 + 22)}}) {
        Chip c;
        single_operator(c, 1, k.dt_mul, 1038, k.block);
        const std::vector<float> out = c.render(static_cast<size_t>(kFs * 2));
        const double expected = k.increment * kFs / (1 << 20);
        EXPECT_NEAR(frequency(out), expected, 0.02) << "DT/MUL " << std::hex << k.dt_mul;
    }
}

TEST(Ym2203, EachConnectionSendsItsCarriersToTheOutputAndOnlyThem) {
    // Operators 1-4 that reach the output, as bits 0-3, per connection.
    constexpr int kCarriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};
    for (int alg = 0; alg < 8; ++alg) {
        for (int heard = 1; heard <= 4; ++heard) {
            Chip c;
            single_operator(c, heard, 0x01, 1038, 4);
            c.w(0xB0, alg);
            const std::vector<float> out = c.render(4096);
            const float peak =
                std::fabs(*std::max_element(out.begin(), out.end(), [](float a, float b) {
                    return std::fabs(a) < std::fabs(b);
                }));
            if ((kCarriers[alg] >> (heard - 1) & 1) != 0) {
                EXPECT_GT(peak, 0.9f * host::Ym2203::kFmChannelPeak)
                    << "connection " << alg << " operator " << heard;
            } else {
                EXPECT_EQ(peak, 0.0f) << "connection " << alg << " operator " << heard;
            }
        }
    }
}

TEST(Ym2203, EachConnectionModulatesItsCarriersFromItsOwnOperators) {
    // The operators (bits 0-3) that modulate each carrier directly; every
    // other operator that is not a carrier itself leaves it as it is.
    constexpr int kCarriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};
    struct Case {
        int alg;
        int carrier;
        int modulators;
    };
    for (const Case k : {Case{0, 4, 0x4}, Case{1, 4, 0x4}, Case{2, 4, 0x5}, Case{3, 4, 0x6},
                         Case{4, 2, 0x1}, Case{4, 4, 0x4}, Case{5, 2, 0x1}, Case{5, 3, 0x1},
                         Case{5, 4, 0x1}, Case{6, 2, 0x1}, Case{6, 3, 0x0}, Case{6, 4, 0x0}}) {
        Chip alone;
        single_operator(alone, k.carrier, 0x01, 1038, 4);
        alone.w(0xB0, k.alg);
        const std::vector<float> base = alone.render(2048);
        for (int m = 1; m <= 4; ++m) {
            if ((kCarriers[k.alg] >> (m - 1) & 1) != 0) {
                continue;
            }
            Chip c;
            single_operator(c, k.carrier, 0x01, 1038, 4);
            c.w(0xB0, k.alg);
            c.w(0x40 + kSlot[m], 0);
            EXPECT_EQ(c.render(2048) != base, (k.modulators >> (m - 1) & 1) != 0)
                << "connection " << k.alg << " operator " << m << " into " << k.carrier;
        }
    }
}

TEST(Ym2203, DecayTakesTheDocumentedTimePerRate) {
    // F-number 2047 in block 1 is key code 7: no key scale at KS 0, 7 rates
    // at KS 3.
    struct Case {
        int dr;
        int ks;
        int rate;
    };
    for (const Case k : {Case{26, 0, 52}, Case{22, 3, 51}, Case{23, 0, 46}, Case{22, 0, 44},
                         Case{18, 0, 36}, Case{14, 0, 28}}) {
        const double expected = decay_samples(k.rate);
        EXPECT_NEAR(measured_decay(k.dr, k.ks, 2047, 1, 15), expected, expected * 0.03)
            << "rate " << k.rate << " (" << expected / kFs * 1000 << " ms)";
    }
}

TEST(Ym2203, ADecayFallsInAStraightLineInDb) {
    Chip c;
    single_operator(c, 1, 0x0F, 2047, 1, false);
    c.w(0x60, 20);
    c.w(0x80, 0xFF);
    c.w(0x28, 0x10);
    const std::vector<float> out = c.render(static_cast<size_t>(decay_samples(40) * 0.9));
    // Down to 54 dB, where the output's 13 bits still give a peak to a
    // fraction of a dB (below, their steps of 1 make it fall faster).
    const Line line = fit(envelope(out, 40), -3, -54);
    EXPECT_LT(line.worst, 0.5);
    EXPECT_LT(line.slope, 0.0);
}

TEST(Ym2203, AttackHalvesItsTimeEveryFourRatesAndRisesFastestFromSilence) {
    auto attack = [](int ar) {
        Chip c;
        single_operator(c, 1, 0x0F, 2047, 1, false);
        c.w(0x50, ar);
        c.w(0x28, 0x10);
        const std::vector<float> out = c.render(static_cast<size_t>(kFs * 4));
        const std::vector<EnvelopePoint> env = envelope(out, 35);
        double to_48 = 0;
        double full = 0;
        for (const EnvelopePoint& e : env) {
            if (to_48 == 0 && e.db > -48) {
                to_48 = e.t;
            }
            if (full == 0 && e.db > -0.2) {
                full = e.t;
            }
        }
        return std::pair{to_48, full};
    };
    for (const int ar : {14, 18, 22}) {
        const auto [half_slow, slow] = attack(ar);
        const auto [half_fast, fast] = attack(ar + 2);
        EXPECT_NEAR(slow / fast, 2.0, 0.15) << "AR " << ar;
        EXPECT_LT(half_slow, slow / 4) << "AR " << ar;
    }
}

TEST(Ym2203, KeyScaleShortensTheDecayOfHigherNotes) {
    // Key code 7 (block 1) against 31 (block 7), DR 10: the key scale adds
    // the key code shifted right by 3 - KS to the rate.
    struct Case {
        int ks;
        int low_rate;
        int high_rate;
    };
    for (const Case k : {Case{0, 20, 23}, Case{1, 21, 27}, Case{2, 23, 35}, Case{3, 27, 51}}) {
        const double low = measured_decay(10, k.ks, 2047, 1, 15);
        const double high = measured_decay(10, k.ks, 2047, 7, 1);
        EXPECT_NEAR(low, decay_samples(k.low_rate), decay_samples(k.low_rate) * 0.03)
            << "KS " << k.ks;
        EXPECT_NEAR(high, decay_samples(k.high_rate), decay_samples(k.high_rate) * 0.03)
            << "KS " << k.ks;
    }
}

TEST(Ym2203, TotalLevelAttenuatesInThreeQuarterDbSteps) {
    Chip full;
    single_operator(full, 1, 0x01, 1024, 4);
    const double reference = rms(full.render(32768));
    for (const int tl : {1, 2, 4, 8, 16, 32, 48}) {
        Chip c;
        single_operator(c, 1, 0x01, 1024, 4);
        c.w(0x40, tl);
        EXPECT_NEAR(db(rms(c.render(32768)) / reference), -0.75 * tl, 0.25) << "TL " << tl;
    }
}

TEST(Ym2203, FeedbackAddsHarmonicsAsItRises) {
    // Operator 1 alone at 8,192 / 2^20 of a cycle a sample: bin 64 of 8,192.
    auto harmonics_db = [](int fb) {
        Chip c;
        single_operator(c, 1, 0x01, 1024, 4);
        c.w(0xB0, (fb << 3) | 7);
        const std::vector<float> out = c.render(16384);
        const std::vector<double> p = test::power_spectrum(out, 4096, 8192);
        auto around = [&](size_t bin) {
            double sum = 0;
            for (size_t b = bin - 8; b <= bin + 8; ++b) {
                sum += p[b];
            }
            return sum;
        };
        double over = 0;
        for (size_t h = 2; h <= 20; ++h) {
            over += around(64 * h);
        }
        return 10 * std::log10(over / around(64));
    };
    double last = harmonics_db(0);
    EXPECT_LT(last, -50.0);
    for (int fb = 1; fb <= 7; ++fb) {
        const double now = harmonics_db(fb);
        EXPECT_GT(now, last) << "FB " << fb;
        last = now;
    }
    EXPECT_GT(last, -10.0);
}

TEST(Ym2203, ChannelThreesOwnModeGivesEachOperatorItsOwnFrequency) {
    // Operator 1 from A9h/ADh, 2 from AAh/AEh, 3 from A8h/ACh, 4 from A2h/A6h.
    struct Case {
        int op;
        int block;
    };
    for (const Case k : {Case{1, 3}, Case{2, 4}, Case{3, 5}, Case{4, 6}}) {
        Chip c;
        c.w(0x27, 0x40);
        c.w(0xB2, 0x07);
        for (int m = 1; m <= 4; ++m) {
            c.op(2, m, 0x01, m == k.op ? 0 : 127, 0x1F, 0, 0, 0x0F);
        }
        c.w(0xAD, 3 << 3 | 4);
        c.w(0xA9, 0x0E);
        c.w(0xAE, 4 << 3 | 4);
        c.w(0xAA, 0x0E);
        c.w(0xAC, 5 << 3 | 4);
        c.w(0xA8, 0x0E);
        c.note(2, 1038, 6);
        c.w(0x28, 0xF2);
        const double expected = 1038 * 3993600.0 * std::exp2(k.block - 1) / (72.0 * (1 << 20));
        EXPECT_NEAR(frequency(c.render(55000)), expected, expected * 1e-3) << "operator " << k.op;
    }
}

TEST(Ym2203, SsgTonesSoundAtMasterOver64TimesTheirPeriod) {
    for (const int period : {8, 50, 284, 1000, 4095}) {
        Chip c;
        c.w(0, period & 0xFF);
        c.w(1, period >> 8);
        c.w(7, 0x3E);
        c.w(8, 15);
        const std::vector<float> out = c.render(static_cast<size_t>(kFs * 2));
        const double expected = 3993600.0 / (64.0 * period);
        // From after the first edge, whose ringing before it swings about
        // the silence before the tone.
        const std::span<const float> tone = std::span(out).subspan(kSsgStart);
        EXPECT_NEAR(frequency(tone), expected, expected * 1e-3) << "period " << period;
        // Its level: the top of each half period, where the edges' ringing
        // adds up the most in a high tone's.
        const float peak = *std::max_element(out.begin(), out.end());
        EXPECT_GE(peak, host::Ym2203::kSsgChannelPeak) << "period " << period;
        EXPECT_LE(peak, host::Ym2203::kSsgChannelPeak * (1 + host::Ym2203::kSsgOvershoot))
            << "period " << period;
    }
}

TEST(Ym2203, SsgSquaresFoldNothingBackBelow16KhzWithin70DbOfTheirFundamental) {
    // From 62 Hz to 3.9 kHz, at a fixed level or on the envelope held at its
    // top (shape 0Dh, its 32 steps over in 14 samples).
    struct Case {
        int period;
        bool on_envelope;
    };
    const Case cases[] = {{1000, false}, {238, false}, {71, false}, {29, false},
                          {16, false},   {71, true},   {16, true}};
    for (const Case& k : cases) {
        Chip c;
        c.w(0, k.period & 0xFF);
        c.w(1, k.period >> 8);
        c.w(7, 0x3E);
        c.w(11, 1);
        c.w(13, 0xD);
        c.w(8, k.on_envelope ? 0x10 : 15);
        constexpr size_t kFirst = 1000;
        constexpr size_t kN = 65536;
        const std::vector<float> out = c.render(kFirst + kN);
        const double f0 = 3993600.0 / (64.0 * k.period);
        EXPECT_LE(test::out_of_harmonics_db(out, kFirst, kN, f0, kFs, 16000.0), -70.0)
            << "period " << k.period << (k.on_envelope ? " on the envelope" : "");
    }
}

TEST(Ym2203, SsgToneAboveHearingIsHeardAsItsMean) {
    Chip c;
    c.w(0, 2);
    c.w(7, 0x3E);
    c.w(8, 15);
    for (const float v : c.render(4096)) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(Ym2203, SsgNoiseChangesAtHalfItsShiftRate) {
    // A shift every 64 x period master clocks; the output bit changes at
    // every other shift on average.
    for (const int period : {2, 8, 31}) {
        Chip c;
        c.w(6, period);
        c.w(7, 0x37);
        c.w(8, 15);
        const std::vector<float> out = c.render(static_cast<size_t>(kFs * 2));
        int changes = 0;
        for (size_t i = 1; i < out.size(); ++i) {
            changes += (out[i - 1] < 0) != (out[i] < 0) ? 1 : 0;
        }
        const double expected = 3993600.0 / (64.0 * period) / 2;
        EXPECT_NEAR(changes / 2.0, expected, expected * 0.05) << "period " << period;
    }
}

TEST(Ym2203, SsgLevelsStepByThreeDbAndLevelZeroIsSilent) {
    auto tone_rms = [](int level) {
        Chip c;
        c.w(0, 100);
        c.w(7, 0x3E);
        c.w(8, level);
        return rms(c.render(44000));
    };
    const double full = tone_rms(15);
    for (const int level : {14, 12, 8, 4, 1}) {
        EXPECT_NEAR(db(tone_rms(level) / full), -3.0 * (15 - level), 0.05) << "level " << level;
    }
    EXPECT_EQ(tone_rms(0), 0.0);
}

TEST(Ym2203, SsgEnvelopeFollowsEachShape) {
    // A channel held high (tone and noise off) on the envelope sounds its
    // level; envelope period 100: 32 steps in 102,400 master clocks. The
    // expected step at the middle of steps 8, 24, 40 and 56.
    struct Case {
        int shape;
        int steps[4];
    };
    const Case cases[] = {
        {0x0, {23, 7, 0, 0}},  {0x4, {8, 24, 0, 0}},   {0x8, {23, 7, 23, 7}},
        {0x9, {23, 7, 0, 0}},  {0xA, {23, 7, 8, 24}},  {0xB, {23, 7, 31, 31}},
        {0xC, {8, 24, 8, 24}}, {0xD, {8, 24, 31, 31}}, {0xE, {8, 24, 23, 7}},
        {0xF, {8, 24, 0, 0}},
    };
    const double per_step = 3200.0 / 72.0;
    for (const Case& k : cases) {
        Chip c;
        c.w(7, 0x3F);
        c.w(11, 100);
        c.w(12, 0);
        c.w(8, 0x10);
        c.w(13, k.shape);
        const std::vector<float> out = c.render(static_cast<size_t>(per_step * 64));
        for (int q = 0; q < 4; ++q) {
            const auto at = static_cast<size_t>(per_step * (8 + 16 * q + 0.5));
            const int step = k.steps[q];
            const double expected =
                step == 0 ? 0.0
                          : host::Ym2203::kSsgChannelPeak * std::pow(10.0, -(31 - step) * 1.5 / 20);
            EXPECT_NEAR(out[at], expected, expected * 1e-4) << "shape " << k.shape << " at " << q;
        }
    }
}

TEST(Ym2203, IsSilentAtRestAndAfterEveryNoteHasBeenReleased) {
    Chip c;
    EXPECT_TRUE(c.chip.silent());
    single_operator(c, 1, 0x01, 1038, 4);
    c.w(0x0, 100);
    c.w(0x8, 12);
    EXPECT_FALSE(c.chip.silent());
    c.w(0x28, 0x00);
    c.w(0x8, 0);
    c.render(static_cast<size_t>(kFs));
    EXPECT_TRUE(c.chip.silent());
    for (const float v : c.render(1000)) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(Ym2203, TheSamplesDoNotDependOnHowTheRenderIsCutUp) {
    auto play = [](std::initializer_list<size_t> pieces) {
        Chip c;
        single_operator(c, 1, 0x01, 1038, 4);
        c.w(0xB0, 0x3C);
        c.w(0x60, 12);
        c.w(0x80, 0x5F);
        c.w(0x0, 200);
        c.w(0x2, 71);
        c.w(0x6, 5);
        c.w(0x7, 0x34);
        c.w(0x8, 0x10);
        c.w(0x9, 12);
        c.w(0xB, 40);
        c.w(0xD, 0xE);
        std::vector<float> all;
        for (const size_t n : pieces) {
            const std::vector<float> part = c.render(n);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    EXPECT_EQ(play({10000}), play({1, 2, 127, 129, 300, 4441, 5000}));
}

TEST(Ym2203, AChannelSoundsTheSameWhateverTheOtherChannelsPlay) {
    // Channel 0: operator 1 with feedback modulating operator 2 (connection
    // 4), both decaying. Channel 1 alongside: operator 1 with feedback
    // sounding into silent operators, so that it adds nothing to the output.
    auto play = [](bool with_channel_1) {
        Chip c;
        c.w(0xB0, (5 << 3) | 4);
        c.op(0, 1, 0x01, 10, 0x1F, 6, 2, 0x2F);
        c.op(0, 2, 0x02, 0, 0x1F, 4, 1, 0x3F);
        c.op(0, 3, 0x01, 127, 0x1F, 0, 0, 0x0F);
        c.op(0, 4, 0x01, 127, 0x1F, 0, 0, 0x0F);
        c.note(0, 1038, 4);
        c.w(0x28, 0xF0);
        if (with_channel_1) {
            c.w(0xB1, (7 << 3) | 0);
            c.op(1, 1, 0x03, 0, 0x1F, 0, 0, 0x0F);
            for (int k = 2; k <= 4; ++k) {
                c.op(1, k, 0x01, 127, 0x1F, 0, 0, 0x0F);
            }
            c.note(1, 700, 5);
            c.w(0x28, 0xF1);
        }
        return c.render(20000);
    };
    const std::vector<float> alone = play(false);
    EXPECT_GT(rms(alone), 0.01);
    EXPECT_EQ(play(true), alone);
}
