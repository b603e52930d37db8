// The YM2203's sound: the FM operators' phase and envelope generators, the
// eight connections, and the SSG's tones, noise and envelope, one sample of
// the chip (72 master clocks) at a time.
#include "system/host/ym2203.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <vector>

#include "system/host/kaiser.h"
#include "system/host/ym2203_tables.h"

namespace host {

namespace {

// An operator's registers lie at +0 (operator 1), +4 (3), +8 (2), +12 (4).
constexpr int kSlotToOperator[4] = {0, 2, 1, 3};
// In channel 3's own mode: A9h/ADh set operator 1, AAh/AEh operator 2,
// A8h/ACh operator 3 (A2h/A6h stay operator 4's).
constexpr int kCh3Source[3] = {1, 2, 0};

constexpr int32_t kClocks = Ym2203::kClocksPerSample;
constexpr size_t kBlock = 128;
constexpr float kFmScale = Ym2203::kFmChannelPeak / 8192.0f;

// The SSG's tone above about 20 kHz (period 3 or less) is heard as its mean.
constexpr int32_t kAudibleHalf = 32 * 4;

// An SSG tone's edge as a band-limited step: the integral of a Kaiser-windowed
// sinc 2 x kReach samples wide, cut off (-6 dB) at kEdgeCutoff of the sample
// rate, sampled at the middle of each sample's 72 clocks from the edge's own
// clock. Flat to within 0.12 dB up to 19 kHz; at least 76 dB down from 36 kHz
// on and 82 dB from 39.5 kHz on, the frequencies that fold back below 19.5
// and 16 kHz: a square's harmonics come back 76 dB or more under their own
// level (sharp edges, each sample the time it is high, bring them back 30-40
// dB under the fundamental).
constexpr int kReach = Ym2203::kSsgEdgeReach;
// The samples a step touches, from kReach before the edge's own to kReach
// after it, and one more (always 0) for rows of 16.
constexpr int kEdgeTaps = 2 * kReach + 2;
constexpr double kEdgeCutoff = 0.47;
constexpr double kEdgeBeta = 7.5;

// Row r: for an edge r clocks into its sample (0-71), what the band-limited
// step adds to the samples from kReach before the edge's own on, beyond a
// sharp step at the start of the edge's sample.
struct EdgeTable {
    alignas(64) float rows[kClocks][kEdgeTaps];
};

// The band-limited impulse `x` samples from the edge.
double edge_impulse(double x, double i0_beta) {
    const double r = x / kReach;
    if (r <= -1.0 || r >= 1.0) {
        return 0.0;
    }
    const double arg = 2.0 * std::numbers::pi * kEdgeCutoff * x;
    const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
    return 2.0 * kEdgeCutoff * sinc * bessel_i0(kEdgeBeta * std::sqrt(1.0 - r * r)) / i0_beta;
}

EdgeTable build_edge_table() {
    // The step on a grid of half clocks (a sample's middle lies a whole
    // number of them from an edge at a whole clock), by Simpson's rule, from
    // 0 at kReach samples before the edge to exactly 1 at kReach after.
    constexpr int kPerSample = 2 * kClocks;
    constexpr int kGrid = 2 * kReach * kPerSample;
    const double i0_beta = bessel_i0(kEdgeBeta);
    const double h = 1.0 / kPerSample;
    std::vector<double> step(kGrid + 1, 0.0);
    double sum = 0.0;
    for (int k = 0; k < kGrid; ++k) {
        const double x = -kReach + k * h;
        sum += h / 6.0 *
               (edge_impulse(x, i0_beta) + 4.0 * edge_impulse(x + h / 2, i0_beta) +
                edge_impulse(x + h, i0_beta));
        step[static_cast<size_t>(k + 1)] = sum;
    }
    auto at = [&](int k) {
        return k <= 0 ? 0.0 : k >= kGrid ? 1.0 : step[static_cast<size_t>(k)] / sum;
    };
    EdgeTable table{};
    for (int r = 0; r < kClocks; ++r) {
        double rest[kEdgeTaps];
        double weight[kEdgeTaps];
        double rest_sum = 0.0;
        double weight_sum = 0.0;
        for (int t = 0; t < kEdgeTaps; ++t) {
            // Sample t - kReach from the edge's own, its middle x samples
            // after the edge.
            const int j = t - kReach;
            const int k = kPerSample * (j + kReach) + kClocks - 2 * r;
            rest[t] = at(k) - (j >= 0 ? 1.0 : 0.0);
            weight[t] = edge_impulse(static_cast<double>(k) * h - kReach, i0_beta);
            rest_sum += rest[t];
            weight_sum += weight[t];
        }
        // A square's mean exactly as sharp samples give it: the row adds up
        // to minus the part of the edge's sample before the edge (the
        // window's sinc nearly does), the difference spread as the impulse.
        const double short_by = -static_cast<double>(r) / kClocks - rest_sum;
        for (int t = 0; t < kEdgeTaps; ++t) {
            table.rows[r][t] = static_cast<float>(rest[t] + short_by * weight[t] / weight_sum);
        }
    }
    return table;
}

const EdgeTable& edge_table() {
    static const EdgeTable table = build_edge_table();
    return table;
}

// out[t] += height x row[t] over an edge's samples.
void add_edge(float* __restrict out, const float* __restrict row, float height) {
    for (int t = 0; t < kEdgeTaps; ++t) {
        out[t] += height * row[t];
    }
}

constexpr int32_t kSilentAtt = opn::kSilentAttenuation;

}  // namespace

Ym2203::Ym2203(uint32_t master_clock_hz)
    : master_clock_hz_(master_clock_hz), tables_(&opn::tables()) {
    for (int s = 0; s < opn::kSsgSteps; ++s) {
        ssg_amp_[s] = opn::ssg_step_amplitude(s) * kSsgChannelPeak;
    }
    reset();
}

void Ym2203::reset() {
    std::memset(regs_, 0, sizeof regs_);
    for (Channel& c : ch_) {
        c = Channel{};
    }
    ch3_special_ = false;
    std::fill(std::begin(ch3_fnum_), std::end(ch3_fnum_), 0);
    std::fill(std::begin(ch3_block_), std::end(ch3_block_), 0);
    std::fill(std::begin(ch3_latch_), std::end(ch3_latch_), 0);
    eg_counter_ = 0;
    eg_div_ = 0;
    for (SsgTone& t : tone_) {
        t = SsgTone{};
    }
    std::fill(std::begin(ssg_line_), std::end(ssg_line_), 0.0f);
    noise_period_ = 64;
    noise_rem_ = 64;
    lfsr_ = 1;
    env_period_ = 32;
    env_rem_ = 32;
    env_steps_ = 0;
    for (int ch = 0; ch < 3; ++ch) {
        update_channel(ch);
    }
}

uint8_t Ym2203::reg(uint8_t r) const {
    return regs_[r];
}

// ---- Register writes ----

void Ym2203::write(uint8_t r, uint8_t v) {
    regs_[r] = v;
    if (r < 0x10) {
        ssg_write(r, v);
        return;
    }
    if (r < 0x30) {
        if (r == 0x27) {
            // Bits 6-7: channel 3's operators at their own frequencies.
            const bool special = (v & 0xC0) != 0;
            if (special != ch3_special_) {
                ch3_special_ = special;
                update_channel(2);
            }
        } else if (r == 0x28) {
            key(v);
        }
        return;
    }
    if (r >= 0xA0) {
        const int ch = r & 3;
        if (ch == 3 || r > 0xB2) {
            return;
        }
        Channel& c = ch_[ch];
        switch (r & 0xFC) {
            case 0xA0:
                // The low byte: F-number and block take effect with it.
                c.fnum = static_cast<uint16_t>(((c.latch & 7) << 8) | v);
                c.block = (c.latch >> 3) & 7;
                update_channel(ch);
                break;
            case 0xA4:
                c.latch = v;
                break;
            case 0xA8:
                ch3_fnum_[ch] = static_cast<uint16_t>(((ch3_latch_[ch] & 7) << 8) | v);
                ch3_block_[ch] = (ch3_latch_[ch] >> 3) & 7;
                if (ch3_special_) {
                    update_channel(2);
                }
                break;
            case 0xAC:
                ch3_latch_[ch] = v;
                break;
            case 0xB0:
                c.fb = (v >> 3) & 7;
                c.alg = v & 7;
                break;
            default:
                break;
        }
        return;
    }
    // 30h-9Fh: one operator's register.
    const int ch = r & 3;
    if (ch == 3) {
        return;
    }
    const int op = kSlotToOperator[(r >> 2) & 3];
    Operator& o = ch_[ch].op[op];
    switch (r & 0xF0) {
        case 0x30:
            o.dt = (v >> 4) & 7;
            o.mul = v & 15;
            break;
        case 0x40:
            o.tl = v & 127;
            set_out_att(o);
            return;
        case 0x50:
            o.ks = v >> 6;
            o.ar = v & 31;
            break;
        case 0x60:
            o.dr = v & 31;
            break;
        case 0x70:
            o.sr = v & 31;
            break;
        case 0x80: {
            // SL in 3 dB steps, 15 the bottom of the scale (93 dB).
            const int sl = v >> 4;
            o.sl = (sl == 15 ? 31 : sl) << 5;
            o.rr = v & 15;
            break;
        }
        default:
            // 90h-9Fh (the SSG-type envelope) is kept but not heard.
            return;
    }
    update_operator(ch, op);
}

void Ym2203::key(uint8_t v) {
    const int ch = v & 3;
    if (ch == 3) {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        Operator& o = ch_[ch].op[k];
        const bool on = ((v >> (4 + k)) & 1) != 0;
        if (on && !o.key) {
            // Key on: the phase starts from 0, the attack from where the
            // envelope is; the fastest attacks reach full level at once.
            o.key = true;
            o.phase = 0;
            o.state = kAttack;
            if (o.rate[kAttack] >= 62) {
                o.att = 0;
                o.state = kDecay;
            }
            refresh_eg(o);
            set_out_att(o);
        } else if (!on && o.key) {
            o.key = false;
            o.state = kRelease;
            refresh_eg(o);
        }
    }
}

void Ym2203::update_channel(int ch) {
    for (int k = 0; k < 4; ++k) {
        update_operator(ch, k);
    }
}

// The operator's phase increment and its envelope rates, from its channel's
// (or in channel 3's own mode its own) F-number and block.
void Ym2203::update_operator(int ch, int op) {
    Channel& c = ch_[ch];
    Operator& o = c.op[op];
    uint32_t f = c.fnum;
    uint32_t block = c.block;
    if (ch == 2 && ch3_special_ && op != 3) {
        f = ch3_fnum_[kCh3Source[op]];
        block = ch3_block_[kCh3Source[op]];
    }
    // The key code: the block and the note's two bits (F-number bit 10, and
    // bits 9-7 past 1 above 1024 or all three below it).
    const uint32_t f11 = (f >> 10) & 1;
    const uint32_t low3 = (f >> 7) & 7;
    const uint32_t n3 = f11 != 0 ? (low3 != 0 ? 1 : 0) : (low3 == 7 ? 1 : 0);
    const int kc = static_cast<int>((block << 2) | (f11 << 1) | n3);

    int32_t base = static_cast<int32_t>((f << block) >> 1);
    const int32_t d = opn::kDetune[o.dt & 3][kc];
    base = (base + ((o.dt & 4) != 0 ? -d : d)) & 0x1FFFF;
    o.inc = o.mul != 0 ? static_cast<uint32_t>(base) * o.mul : static_cast<uint32_t>(base) >> 1;

    const int ksv = kc >> (3 - o.ks);
    auto rate = [ksv](int r) { return static_cast<uint8_t>(r == 0 ? 0 : std::min(63, r + ksv)); };
    o.rate[kAttack] = rate(o.ar * 2);
    o.rate[kDecay] = rate(o.dr * 2);
    o.rate[kSustain] = rate(o.sr * 2);
    o.rate[kRelease] = rate(o.rr * 4 + 2);
    refresh_eg(o);
}

// The decay ends at the sustain level; the envelope generator moves the
// operator at the counter's values that its rate's shift picks.
void Ym2203::refresh_eg(Operator& o) {
    if (o.state == kDecay && o.att >= o.sl) {
        o.state = kSustain;
    }
    // An operator at rest, or at a rate that never moves, is left alone.
    const int r = o.rate[o.state];
    o.eg_mask = o.idle() || r < 2 ? ~0u : (1u << opn::eg_shift(r)) - 1;
}

void Ym2203::set_out_att(Operator& o) {
    o.out_att = std::min(1023, o.att + (o.tl << 3)) << 2;
}

// ---- The envelope generator ----

// One step of the envelope generator, at a counter value that the
// operator's eg_mask lets through.
void Ym2203::eg_step(Operator& o, uint32_t counter) {
    const int r = o.rate[o.state];
    const int inc = opn::kEgIncrement[opn::eg_pattern(r)][(counter >> opn::eg_shift(r)) & 7];
    if (inc == 0) {
        return;
    }
    if (o.state == kAttack) {
        // The attack approaches 0 dB exponentially: each step takes a share
        // of the attenuation left.
        o.att = r >= 62 ? 0 : o.att + (((-o.att - 1) * inc) >> 4);
        if (o.att <= 0) {
            o.att = 0;
            o.state = kDecay;
            refresh_eg(o);
        }
    } else {
        o.att = std::min(1023, o.att + inc);
        if ((o.state == kDecay && o.att >= o.sl) || o.att == 1023) {
            refresh_eg(o);
        }
    }
    set_out_att(o);
}

// ---- The operators and the connections ----

namespace {

// One operator over a block: its phase, its attenuation at each sample, and
// where its output goes.
struct OpRun {
    uint32_t phase;
    uint32_t inc;
    const int32_t* att;
    int32_t* out;
};

// An operator modulated by the sum of `Inputs` outputs (halved: a full
// output moves the phase four cycles).
template <int Inputs>
void run_operator(OpRun& r, const int32_t* __restrict a, const int32_t* __restrict b, size_t n,
                  const opn::Tables& t) {
    uint32_t phase = r.phase;
    const uint32_t inc = r.inc;
    const int32_t* __restrict att = r.att;
    int32_t* __restrict out = r.out;
    for (size_t i = 0; i < n; ++i) {
        int32_t mod = 0;
        if constexpr (Inputs == 1) {
            mod = a[i] >> 1;
        } else if constexpr (Inputs == 2) {
            mod = (a[i] + b[i]) >> 1;
        }
        const uint32_t s = t.sine[((phase >> 10) + static_cast<uint32_t>(mod)) & 1023];
        out[i] = t.power[s + static_cast<uint32_t>(att[i])];
        phase += inc;
    }
    r.phase = phase;
}

// Operator 1 of `N` channels side by side, each hearing its own last two
// outputs averaged: the feedback makes every sample wait for the one before,
// and the channels' waits overlap. With `Op2`, each channel's operator 2 as
// well (on every connection modulated by operator 1 or by nothing), in the
// time the feedback waits.
struct FeedbackRun {
    OpRun op;
    int32_t fb0;
    int32_t fb1;
    int32_t shift;
    OpRun op2;
    int32_t mask2;  // -1 where operator 1 modulates operator 2, else 0
};

template <int N, bool Op2>
void run_feedback(FeedbackRun* runs, size_t n, const opn::Tables& t) {
    uint32_t phase[N];
    uint32_t inc[N];
    int32_t fb0[N];
    int32_t fb1[N];
    int32_t shift[N];
    int32_t* att[N];  // the attenuations, and kBlock after them the outputs
    uint32_t phase2[N];
    uint32_t inc2[N];
    int32_t mask2[N];
    int32_t* att2[N];
    for (int j = 0; j < N; ++j) {
        phase2[j] = runs[j].op2.phase;
        inc2[j] = runs[j].op2.inc;
        mask2[j] = runs[j].mask2;
        att2[j] = runs[j].op2.out - kBlock;
        phase[j] = runs[j].op.phase;
        inc[j] = runs[j].op.inc;
        fb0[j] = runs[j].fb0;
        fb1[j] = runs[j].fb1;
        shift[j] = runs[j].shift;
        att[j] = runs[j].op.out - kBlock;
    }
    for (size_t i = 0; i < n; ++i) {
        for (int j = 0; j < N; ++j) {
            const int32_t mod = (fb0[j] + fb1[j]) >> shift[j];
            const uint32_t s = t.sine[((phase[j] >> 10) + static_cast<uint32_t>(mod)) & 1023];
            const int32_t v = t.power[s + static_cast<uint32_t>(att[j][i])];
            att[j][kBlock + i] = v;
            fb1[j] = fb0[j];
            fb0[j] = v;
            phase[j] += inc[j];
            if constexpr (Op2) {
                const int32_t mod2 = (v >> 1) & mask2[j];
                const uint32_t s2 =
                    t.sine[((phase2[j] >> 10) + static_cast<uint32_t>(mod2)) & 1023];
                att2[j][kBlock + i] = t.power[s2 + static_cast<uint32_t>(att2[j][i])];
                phase2[j] += inc2[j];
            }
        }
    }
    for (int j = 0; j < N; ++j) {
        runs[j].op2.phase = phase2[j];
        runs[j].op.phase = phase[j];
        runs[j].fb0 = fb0[j];
        runs[j].fb1 = fb1[j];
    }
}

// The block's silent output: an operator that is silent all through a block
// only advances its phase and reads as this.
alignas(64) const int32_t kZeros[kBlock] = {};

}  // namespace

void Ym2203::run_fm(int32_t* acc, size_t n) {
    const opn::Tables& t = *tables_;
    // The envelope generator steps at every third sample: the first in this
    // block, and how many.
    const size_t first_tick = 2 - eg_div_;
    const uint32_t ticks = n > first_tick ? static_cast<uint32_t>((n - first_tick - 1) / 3 + 1) : 0;

    // Each operator's attenuation at each sample, then its outputs.
    alignas(64) int32_t buf[3][4][2][kBlock];
    OpRun runs[3][4];
    bool heard[3][4] = {};
    bool active[3] = {};
    FeedbackRun fb[3];
    int nfb = 0;
    int fb_channel[3];
    bool with_op2 = true;  // every channel's operator 2 runs with its operator 1
    bool done2[3] = {};

    for (int ch = 0; ch < 3; ++ch) {
        Channel& c = ch_[ch];
        bool idle = true;
        for (const Operator& o : c.op) {
            idle = idle && o.idle();
        }
        if (idle) {
            // Nothing to hear: only the phases move.
            for (Operator& o : c.op) {
                o.phase += o.inc * static_cast<uint32_t>(n);
            }
            c.fb_out[0] = c.fb_out[1] = 0;
            continue;
        }
        active[ch] = true;
        // The envelopes through the block, one run of samples from each of
        // the envelope generator's steps to the next, and which operators
        // are heard.
        uint32_t counter = eg_counter_;
        int32_t loudest[4];
        size_t run_from[4] = {};
        for (int k = 0; k < 4; ++k) {
            loudest[k] = c.op[k].out_att;
        }
        for (size_t tick = first_tick; tick < n; tick += 3) {
            ++counter;
            for (int k = 0; k < 4; ++k) {
                Operator& o = c.op[k];
                if ((counter & o.eg_mask) != 0) {
                    continue;
                }
                const int32_t before = o.out_att;
                eg_step(o, counter);
                if (o.out_att != before) {
                    std::fill(buf[ch][k][0] + run_from[k], buf[ch][k][0] + tick, before);
                    run_from[k] = tick;
                    loudest[k] = std::min(loudest[k], o.out_att);
                }
            }
        }
        for (int k = 0; k < 4; ++k) {
            std::fill(buf[ch][k][0] + run_from[k], buf[ch][k][0] + n, c.op[k].out_att);
        }
        for (int k = 0; k < 4; ++k) {
            Operator& o = c.op[k];
            heard[ch][k] = loudest[k] < kSilentAtt;
            runs[ch][k] = OpRun{o.phase, o.inc, buf[ch][k][0], buf[ch][k][1]};
            if (!heard[ch][k]) {
                o.phase += o.inc * static_cast<uint32_t>(n);
                runs[ch][k].out = const_cast<int32_t*>(kZeros);
            }
        }
        if (!heard[ch][0]) {
            c.fb_out[0] = c.fb_out[1] = 0;
        } else if (c.fb != 0) {
            // Operator 1 modulates operator 2 on connections 0 and 3-6.
            const int32_t mask2 = c.alg == 0 || (c.alg >= 3 && c.alg <= 6) ? -1 : 0;
            fb[nfb] =
                FeedbackRun{runs[ch][0], c.fb_out[0], c.fb_out[1], 10 - c.fb, runs[ch][1], mask2};
            with_op2 = with_op2 && heard[ch][1];
            fb_channel[nfb++] = ch;
        } else {
            // No feedback: operator 1 alone, its last outputs kept for when
            // feedback is set.
            run_operator<0>(runs[ch][0], nullptr, nullptr, n, t);
            c.op[0].phase = runs[ch][0].phase;
            c.fb_out[0] = runs[ch][0].out[n - 1];
            c.fb_out[1] = n > 1 ? runs[ch][0].out[n - 2] : c.fb_out[0];
        }
    }

    // Operator 1 of every channel, with its feedback.
    with_op2 = with_op2 && nfb > 0;
    switch (with_op2 ? nfb + 3 : nfb) {
        case 1:
            run_feedback<1, false>(fb, n, t);
            break;
        case 2:
            run_feedback<2, false>(fb, n, t);
            break;
        case 3:
            run_feedback<3, false>(fb, n, t);
            break;
        case 4:
            run_feedback<1, true>(fb, n, t);
            break;
        case 5:
            run_feedback<2, true>(fb, n, t);
            break;
        case 6:
            run_feedback<3, true>(fb, n, t);
            break;
        default:
            break;
    }
    for (int j = 0; j < nfb; ++j) {
        const int ch = fb_channel[j];
        Channel& c = ch_[ch];
        if (with_op2) {
            c.op[1].phase = fb[j].op2.phase;
            done2[ch] = true;
        }
        c.op[0].phase = fb[j].op.phase;
        c.fb_out[0] = fb[j].fb0;
        c.fb_out[1] = fb[j].fb1;
    }

    // Operators 2-4 as the channel's connection wires them, and the carriers
    // added, clipped to the channel's 14 bits.
    for (int ch = 0; ch < 3; ++ch) {
        if (!active[ch]) {
            continue;
        }
        Channel& c = ch_[ch];
        OpRun* r = runs[ch];
        auto op = [&](int k, int inputs, const int32_t* a, const int32_t* b) {
            if (!heard[ch][k] || (k == 1 && done2[ch])) {
                return;
            }
            if (inputs == 0) {
                run_operator<0>(r[k], a, b, n, t);
            } else if (inputs == 1) {
                run_operator<1>(r[k], a, b, n, t);
            } else {
                run_operator<2>(r[k], a, b, n, t);
            }
            c.op[k].phase = r[k].phase;
        };
        const int32_t* o1 = r[0].out;
        const int32_t* o2 = r[1].out;
        const int32_t* o3 = r[2].out;
        const int32_t* o4 = r[3].out;
        const int32_t* carriers[4] = {o4, kZeros, kZeros, kZeros};
        switch (c.alg) {
            case 0:  // 1 > 2 > 3 > 4
                op(1, 1, o1, nullptr);
                op(2, 1, o2, nullptr);
                op(3, 1, o3, nullptr);
                break;
            case 1:  // (1 + 2) > 3 > 4
                op(1, 0, nullptr, nullptr);
                op(2, 2, o1, o2);
                op(3, 1, o3, nullptr);
                break;
            case 2:  // (1 + (2 > 3)) > 4
                op(1, 0, nullptr, nullptr);
                op(2, 1, o2, nullptr);
                op(3, 2, o1, o3);
                break;
            case 3:  // ((1 > 2) + 3) > 4
                op(1, 1, o1, nullptr);
                op(2, 0, nullptr, nullptr);
                op(3, 2, o2, o3);
                break;
            case 4:  // (1 > 2) + (3 > 4)
                op(1, 1, o1, nullptr);
                op(2, 0, nullptr, nullptr);
                op(3, 1, o3, nullptr);
                carriers[1] = o2;
                break;
            case 5:  // 1 > each of 2, 3, 4
                op(1, 1, o1, nullptr);
                op(2, 1, o1, nullptr);
                op(3, 1, o1, nullptr);
                carriers[1] = o2;
                carriers[2] = o3;
                break;
            case 6:  // (1 > 2) + 3 + 4
                op(1, 1, o1, nullptr);
                op(2, 0, nullptr, nullptr);
                op(3, 0, nullptr, nullptr);
                carriers[1] = o2;
                carriers[2] = o3;
                break;
            default:  // 1 + 2 + 3 + 4
                op(1, 0, nullptr, nullptr);
                op(2, 0, nullptr, nullptr);
                op(3, 0, nullptr, nullptr);
                carriers[1] = o1;
                carriers[2] = o2;
                carriers[3] = o3;
                break;
        }
        const int32_t* __restrict a = carriers[0];
        const int32_t* __restrict b = carriers[1];
        const int32_t* __restrict d = carriers[2];
        const int32_t* __restrict e = carriers[3];
        for (size_t i = 0; i < n; ++i) {
            acc[i] += std::clamp(a[i] + b[i] + d[i] + e[i], -8192, 8191);
        }
    }
    eg_counter_ += ticks;
    eg_div_ = static_cast<uint32_t>((eg_div_ + n) % 3);
}

// ---- The SSG ----

void Ym2203::ssg_write(uint8_t r, uint8_t v) {
    (void)v;
    if (r < 6) {
        // A tone's 12-bit period (0 counts as 1): master / (64 x period).
        SsgTone& t = tone_[r >> 1];
        const int32_t period = std::max(1, ((regs_[(r | 1)] & 15) << 8) | regs_[r & ~1]);
        t.half = 32 * period;
        t.rem = std::min(t.rem, t.half);
    } else if (r == 6) {
        noise_period_ = 64 * std::max(1, regs_[6] & 31);
        noise_rem_ = std::min(noise_rem_, noise_period_);
    } else if (r == 11 || r == 12) {
        // The envelope's 16-bit period: 32 steps a cycle of master / (1024 x period).
        env_period_ = 32 * std::max(1, (regs_[12] << 8) | regs_[11]);
        env_rem_ = std::min(env_rem_, env_period_);
    } else if (r == 13) {
        env_steps_ = 0;
        env_rem_ = env_period_;
    }
}

// The envelope's step (0-31) after env_steps_ steps of its shape: bit 3
// continue, bit 2 attack (rising), bit 1 alternate, bit 0 hold.
int Ym2203::env_level() const {
    const uint32_t shape = regs_[13] & 15;
    const bool attack = (shape & 4) != 0;
    const uint32_t s = env_steps_;
    if (s < 32) {
        return attack ? static_cast<int>(s) : 31 - static_cast<int>(s);
    }
    if ((shape & 8) == 0) {
        return 0;
    }
    const bool alternate = (shape & 2) != 0;
    if ((shape & 1) != 0) {
        return attack != alternate ? 31 : 0;
    }
    const bool rising = attack != (alternate && ((s >> 5) & 1) != 0);
    const int w = static_cast<int>(s & 31);
    return rising ? w : 31 - w;
}

bool Ym2203::ssg_quiet() const {
    for (int c = 0; c < 3; ++c) {
        const uint8_t level = regs_[8 + c] & 31;
        if ((level & 16) != 0) {
            const uint32_t shape = regs_[13] & 15;
            const bool ended = env_steps_ >= 32 && ((shape & 8) == 0 || (shape & 1) != 0);
            if (!ended || env_level() != 0) {
                return false;
            }
        } else if (level != 0) {
            return false;
        }
    }
    return true;
}

namespace {

// A tone's toggles over `clocks` master clocks, all at once.
void advance_tone(int32_t& rem, bool& high, int32_t half, int32_t clocks) {
    if (rem < clocks) {
        const int32_t toggles = (clocks - 1 - rem) / half + 1;
        high = high != ((toggles & 1) != 0);
        rem += toggles * half;
    }
    rem -= clocks;
}

// The noise register's shifts within one sample: their times, the output
// after each, and the time the output is high.
struct NoiseSample {
    int32_t t[3];
    bool bit[3];
    bool start;
    int8_t shifts;
    int32_t high;
};

}  // namespace

// A channel that sounds its tone alone, at most one toggle a sample (its
// half period is longer than a sample): runs of whole samples high or low,
// each toggle a band-limited step at its clock, reaching kReach samples
// either side of its own. `env_amp` is the level at each
// sample, or null for the level `fixed`.
void Ym2203::run_tone(SsgTone& tone, float fixed, const float* env_amp, float* __restrict out,
                      size_t n) {
    const EdgeTable& edges = edge_table();
    int32_t rem = tone.rem;
    bool high = tone.high;
    size_t i = 0;
    while (i < n) {
        const size_t end = std::min(n, i + static_cast<size_t>(rem / kClocks));
        const float sign = high ? 1.0f : -1.0f;
        if (env_amp != nullptr) {
            for (size_t k = i; k < end; ++k) {
                out[k] += sign * env_amp[k];
            }
        } else {
            const float v = sign * fixed;
            for (size_t k = i; k < end; ++k) {
                out[k] += v;
            }
        }
        rem -= static_cast<int32_t>(end - i) * kClocks;
        i = end;
        if (i == n) {
            break;
        }
        // The toggle, rem clocks into sample i.
        high = !high;
        const float amp = env_amp != nullptr ? env_amp[i] : fixed;
        const float v = high ? amp : -amp;
        out[i] += v;
        add_edge(out + i - kReach, edges.rows[rem], 2.0f * v);
        rem += tone.half - kClocks;
        ++i;
    }
    tone.rem = rem;
    tone.high = high;
}

void Ym2203::advance_env(uint32_t steps) {
    const uint32_t shape = regs_[13] & 15;
    uint32_t s = env_steps_ + steps;
    if ((shape & 8) != 0 && (shape & 1) == 0) {
        // A repeating shape: its state repeats every two cycles.
        s = s >= 96 ? 32 + ((s - 32) & 63) : s;
    } else {
        s = std::min<uint32_t>(s, 32);
    }
    env_steps_ = s;
}

// The SSG's next `n` samples added to out[0] .. out[n - 1]; its tones'
// edges reach out[-kReach] .. out[n + kReach] (out[n + kReach + 1] is left
// as it is).
void Ym2203::run_ssg(float* acc, size_t n) {
    // Nothing heard: the SSG stands still (its phases are not heard either).
    if (ssg_quiet()) {
        return;
    }
    const uint8_t mixer = regs_[7];
    const auto clocks = static_cast<int32_t>(n) * kClocks;

    // The envelope's level at each sample, when a channel follows it.
    alignas(64) float env_amp[kBlock];
    bool env_used = false;
    for (int c = 0; c < 3; ++c) {
        env_used = env_used || (regs_[8 + c] & 16) != 0;
    }
    if (env_used) {
        for (size_t i = 0; i < n; ++i) {
            env_amp[i] = ssg_amp_[env_level()];
            env_rem_ -= kClocks;
            if (env_rem_ <= 0) {
                const int32_t steps = -env_rem_ / env_period_ + 1;
                env_rem_ += steps * env_period_;
                advance_env(static_cast<uint32_t>(steps));
            }
        }
    } else if (env_rem_ > clocks) {
        env_rem_ -= clocks;
    } else {
        const int32_t steps = (clocks - env_rem_) / env_period_ + 1;
        env_rem_ += steps * env_period_ - clocks;
        advance_env(static_cast<uint32_t>(steps));
    }

    // The noise through the block, when a channel hears it.
    NoiseSample noise[kBlock];
    bool noise_heard = false;
    for (int c = 0; c < 3; ++c) {
        noise_heard = noise_heard || (((mixer >> (3 + c)) & 1) == 0 && (regs_[8 + c] & 31) != 0);
    }
    if (noise_heard) {
        for (size_t i = 0; i < n; ++i) {
            NoiseSample& ns = noise[i];
            ns.start = (lfsr_ & 1) != 0;
            int nn = 0;
            while (noise_rem_ < kClocks) {
                // 17 bits, fed back from bits 0 and 3.
                lfsr_ = (lfsr_ >> 1) | (((lfsr_ ^ (lfsr_ >> 3)) & 1) << 16);
                ns.t[nn] = noise_rem_;
                ns.bit[nn] = (lfsr_ & 1) != 0;
                ++nn;
                noise_rem_ += noise_period_;
            }
            noise_rem_ -= kClocks;
            ns.shifts = static_cast<int8_t>(nn);
            int32_t high = 0;
            bool bit = ns.start;
            int32_t from = 0;
            for (int k = 0; k <= nn; ++k) {
                const int32_t to = k < nn ? ns.t[k] : kClocks;
                high += bit ? to - from : 0;
                bit = k < nn ? ns.bit[k] : bit;
                from = to;
            }
            ns.high = high;
        }
    }

    constexpr float kPerClock = 2.0f / kClocks;
    for (int c = 0; c < 3; ++c) {
        SsgTone& tone = tone_[c];
        const uint8_t level = regs_[8 + c] & 31;
        const bool on_env = (level & 16) != 0;
        const float fixed = ssg_amp_[(level & 15) != 0 ? (level & 15) * 2 + 1 : 0];
        const bool tone_on = ((mixer >> c) & 1) == 0;
        const bool noise_on = ((mixer >> (3 + c)) & 1) == 0;
        const bool audible_tone = tone_on && tone.half >= kAudibleHalf;
        if ((!on_env && fixed == 0.0f) || (tone_on && !audible_tone && !noise_on)) {
            // Not heard, or a tone above hearing alone: its mean is 0.
            advance_tone(tone.rem, tone.high, tone.half, clocks);
            continue;
        }
        if (!tone_on && !noise_on) {
            // Held high: the level itself.
            for (size_t i = 0; i < n; ++i) {
                acc[i] += on_env ? env_amp[i] : fixed;
            }
            advance_tone(tone.rem, tone.high, tone.half, clocks);
            continue;
        }
        if (!noise_on) {
            run_tone(tone, fixed, on_env ? env_amp : nullptr, acc, n);
            continue;
        }
        // The noise, alone or with the tone: the time both are high.
        for (size_t i = 0; i < n; ++i) {
            const NoiseSample& ns = noise[i];
            const bool t0 = tone.high;
            int32_t toggle = kClocks;
            if (tone.rem < kClocks) {
                toggle = tone.rem;
            }
            advance_tone(tone.rem, tone.high, tone.half, kClocks);
            float hi;
            if (!tone_on) {
                hi = static_cast<float>(ns.high);
            } else if (!audible_tone) {
                hi = 0.5f * static_cast<float>(ns.high);
            } else if (ns.shifts == 0) {
                hi = ns.start ? static_cast<float>(t0 ? toggle : kClocks - toggle) : 0.0f;
            } else {
                int32_t h = 0;
                int32_t from = 0;
                bool tb = t0;
                bool bit = ns.start;
                int k = 0;
                int32_t tt = toggle;
                for (;;) {
                    const int32_t nx = k < ns.shifts ? ns.t[k] : kClocks;
                    const int32_t to = std::min(tt, nx);
                    h += tb && bit ? to - from : 0;
                    if (to >= kClocks) {
                        break;
                    }
                    if (to == tt) {
                        tb = !tb;
                        tt = kClocks;
                    }
                    if (to == nx) {
                        bit = ns.bit[k];
                        ++k;
                    }
                    from = to;
                }
                hi = static_cast<float>(h);
            }
            const float amp = on_env ? env_amp[i] : fixed;
            acc[i] += amp * (hi * kPerClock - 1.0f);
        }
    }
}

bool Ym2203::silent() const {
    for (const Channel& c : ch_) {
        for (const Operator& o : c.op) {
            if (!o.idle()) {
                return false;
            }
        }
    }
    return ssg_quiet() && std::all_of(std::begin(ssg_line_), std::end(ssg_line_),
                                      [](float v) { return v == 0.0f; });
}

// ---- Output ----

void Ym2203::generate(float* out, size_t count) {
    int32_t fm[kBlock];
    // The SSG's samples, kReach behind: the line carried over from the last
    // block, then this block's own, whose edges reach back into the line.
    float ssg[kSsgLine + kBlock];
    static_assert(kSsgLine == kEdgeTaps);
    while (count > 0) {
        const size_t n = std::min(count, kBlock);
        std::fill_n(fm, n, 0);
        std::copy(std::begin(ssg_line_), std::end(ssg_line_), ssg);
        std::fill_n(ssg + kSsgLine, n, 0.0f);
        run_fm(fm, n);
        run_ssg(ssg + kReach, n);
        for (size_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(fm[i]) * kFmScale + ssg[i];
        }
        std::copy_n(ssg + n, kSsgLine, ssg_line_);
        out += n;
        count -= n;
    }
}

}  // namespace host
