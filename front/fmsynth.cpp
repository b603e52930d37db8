// Two-operator FM voices with ADSR envelopes, added to the beeper's samples.
//
// The sine comes from a table with linear interpolation between its entries:
// its error is below 2e-6 of a full swing (about -115 dB), far under the
// 16-bit samples' own rounding. Samples between two events are worked out in
// one run, and while no voice sounds nothing is added at all.
#include "front/fmsynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace front {

namespace {

// The four instruments of a GXP voice (@0..@3).
struct Patch {
    double ratio;    // modulator frequency / carrier frequency
    double index;    // modulation depth at full envelope, in radians
    double attack;   // seconds from 0 to full
    double decay;    // seconds from full to the sustain level
    double sustain;  // 0..1
    double release;  // seconds from full to 0 after the key is let go
};
constexpr Patch kPatches[4] = {
    {1.0, 1.6, 0.005, 0.40, 0.35, 0.15},  // @0 electric piano
    {3.5, 2.4, 0.002, 0.80, 0.00, 0.30},  // @1 bell
    {1.0, 3.0, 0.040, 0.10, 0.80, 0.08},  // @2 brass
    {0.5, 2.0, 0.005, 0.20, 0.60, 0.05},  // @3 bass
};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// sin(2 pi x) for x in cycles: kSineSteps entries a cycle, and one more.
constexpr int kSineSteps = 2048;
struct SineTable {
    std::array<double, kSineSteps + 1> value;
    SineTable() {
        for (int i = 0; i <= kSineSteps; ++i) {
            value[static_cast<size_t>(i)] = std::sin(kTwoPi * i / kSineSteps);
        }
    }
};
const SineTable kSine;

// sin(2 pi x) for x from 0 up to 2^20 cycles (an operator's phase is
// below 3), without a call to floor, by a conversion that vector units have.
inline double sine_of_phase(double x) {
    const double at = x * kSineSteps;
    const auto whole = static_cast<int32_t>(at);
    const double fraction = at - whole;
    const auto i = static_cast<size_t>(whole & (kSineSteps - 1));
    const double a = kSine.value[i];
    return a + (kSine.value[i + 1] - a) * fraction;
}

// `phase` moved on by `step` (each below one cycle), kept within 0..1.
double advance_phase(double phase, double step) {
    phase += step;
    return phase >= 1.0 ? phase - 1.0 : phase;
}

}  // namespace

FmSynth::FmSynth(uint32_t clock_hz, uint32_t sample_rate) : clock_(clock_hz), rate_(sample_rate) {}

void FmSynth::event(const host::FmNoteEvent& e) {
    pending_.push_back(e);
}

void FmSynth::apply(const host::FmNoteEvent& e) {
    Voice& v = voices_[e.voice % 3];
    switch (e.kind) {
        case host::FmNoteEvent::kKeyOn: {
            v.stage = Stage::kAttack;
            v.hz = e.hz;
            v.instrument = e.instrument % 4;
            v.gain = kVoicePeak * e.volume / 15.0;
            const Patch& p = kPatches[v.instrument];
            v.attack_step = 1.0 / (p.attack * rate_);
            v.decay_step = (1.0 - p.sustain) / (p.decay * rate_);
            v.carrier_step = v.hz / rate_;
            v.modulator_step = v.hz * p.ratio / rate_;
            break;
        }
        case host::FmNoteEvent::kKeyOff:
            if (v.stage != Stage::kOff) {
                v.stage = Stage::kRelease;
                v.release = 1.0 / (kPatches[v.instrument].release * rate_);
            }
            break;
        case host::FmNoteEvent::kSilence:
            if (v.stage != Stage::kOff) {
                v.stage = Stage::kRelease;
                v.release = 1.0 / (host::FmDriver::kStopFadeSeconds * 0.5 * rate_);
            }
            break;
    }
}

namespace {

// The operators of `n` samples, from each sample's envelope level and
// phases, added to to[0..n): the same operations, in the same order, on
// vectors where the processor has them.
#define WARBLOOM_FM_OPERATORS_BODY                                                            \
    for (size_t k = 0; k < n; ++k) {                                                          \
        const double mod = sine_of_phase(modulator[k]) * index * (0.3 + 0.7 * level[k]);      \
        /* The modulation is within +-3 radians, less than half a cycle: one cycle more keeps \
           the carrier's phase positive. */                                                   \
        const double out =                                                                    \
            sine_of_phase(carrier[k] + mod * (1.0 / kTwoPi) + 1.0) * level[k] * gain;         \
        to[k] += static_cast<float>(out);                                                     \
    }

void operators_generic(float* __restrict to, const double* __restrict level,
                       const double* __restrict carrier, const double* __restrict modulator,
                       size_t n, double index, double gain) {
    WARBLOOM_FM_OPERATORS_BODY
}

#if defined(__x86_64__) && defined(__clang__)
__attribute__((target("avx2"))) void operators_avx2(float* __restrict to,
                                                    const double* __restrict level,
                                                    const double* __restrict carrier,
                                                    const double* __restrict modulator, size_t n,
                                                    double index, double gain) {
#pragma clang fp contract(off)
    WARBLOOM_FM_OPERATORS_BODY
}
using Operators = void (*)(float*, const double*, const double*, const double*, size_t, double,
                           double);
const Operators operators = __builtin_cpu_supports("avx2") ? operators_avx2 : operators_generic;
#else
constexpr auto operators = operators_generic;
#endif
#undef WARBLOOM_FM_OPERATORS_BODY

}  // namespace

// The envelope moves on by one sample.
inline void FmSynth::envelope(Voice& v) {
    switch (v.stage) {
        case Stage::kAttack:
            v.level += v.attack_step;
            if (v.level >= 1.0) {
                v.level = 1.0;
                v.stage = Stage::kDecay;
            }
            break;
        case Stage::kDecay:
            v.level -= v.decay_step;
            if (v.level <= kPatches[v.instrument].sustain) {
                v.level = kPatches[v.instrument].sustain;
                v.stage = Stage::kSustain;
            }
            break;
        case Stage::kRelease:
            v.level -= v.release;
            if (v.level <= 0.0) {
                v.level = 0.0;
                v.stage = Stage::kOff;
            }
            break;
        default:
            break;
    }
}

// Adds voice `v`'s next samples to sum[0], sum[1], ... up to `run` of them or
// until the voice falls silent; the number added. Block by block: first the
// envelope and the phases, one sample after the other, then the operators of
// the whole block, whose samples no longer depend on each other.
size_t FmSynth::voice_run(Voice& v, float* sum, size_t run) {
    constexpr size_t kBlockSamples = 256;
    const double index = kPatches[v.instrument].index;
    const double gain = v.gain;
    size_t done = 0;
    while (done < run && v.stage != Stage::kOff) {
        double level[kBlockSamples];
        double carrier[kBlockSamples];
        double modulator[kBlockSamples];
        const size_t most = std::min(kBlockSamples, run - done);
        size_t n = 0;
        bool silent = true;  // every level 0: the operators add nothing
        while (n < most && v.stage != Stage::kOff) {
            if (v.stage == Stage::kSustain) {
                // The envelope holds: only the phases move.
                const double held = v.level;
                silent = silent && held == 0.0;
                for (; n < most; ++n) {
                    level[n] = held;
                    carrier[n] = v.carrier;
                    modulator[n] = v.modulator;
                    v.carrier = advance_phase(v.carrier, v.carrier_step);
                    v.modulator = advance_phase(v.modulator, v.modulator_step);
                }
                break;
            }
            envelope(v);
            level[n] = v.level;
            silent = silent && v.level == 0.0;
            carrier[n] = v.carrier;
            modulator[n] = v.modulator;
            v.carrier = advance_phase(v.carrier, v.carrier_step);
            v.modulator = advance_phase(v.modulator, v.modulator_step);
            ++n;
        }
        // A sample at level 0 is a zero of either sign, which leaves the sum
        // as it is (the sum, begun at +0, is never -0).
        if (!silent) {
            operators(sum + done, level, carrier, modulator, n, index, gain);
        }
        done += n;
    }
    return done;
}

void FmSynth::render(size_t count, Chunk& chunk) {
    chunk.sums.clear();  // zeros once a voice sounds
    chunk.sounding.clear();
    size_t i = 0;
    while (i < count) {
        // Events whose tick lies at or before this sample's instant.
        while (!pending_.empty() && pending_.front().tick * rate_ <= emitted_ * uint64_t{clock_}) {
            apply(pending_.front());
            pending_.pop_front();
        }
        // The samples before the next event's: the first whose instant is at
        // or after its tick.
        size_t run = count - i;
        if (!pending_.empty()) {
            const uint64_t t = pending_.front().tick * rate_;
            const uint64_t next = (t + clock_ - 1) / clock_;
            run = static_cast<size_t>(std::min<uint64_t>(run, next - emitted_));
        }
        // Voice by voice over the run, each adding to the run's sum in the
        // voices' order (the same sums, sample for sample, as adding them
        // sample by sample), a voice in local variables while it runs.
        bool any = false;
        for (Voice& voice : voices_) {
            if (voice.stage == Stage::kOff) {
                continue;
            }
            if (chunk.sums.empty()) {
                chunk.sums.assign(count, 0.0f);
            }
            any = true;
            Voice v = voice;
            voice_run(v, chunk.sums.data() + i, run);
            voice = v;
        }
        if (any) {
            if (!chunk.sounding.empty() && chunk.sounding.back().end == i) {
                chunk.sounding.back().end = i + run;
            } else {
                chunk.sounding.push_back(Chunk::Span{i, i + run});
            }
        }
        i += run;
        emitted_ += run;
    }
}

void FmSynth::Chunk::add_to(float* out) const {
    for (const Span& span : sounding) {
        for (size_t k = span.begin; k < span.end; ++k) {
            out[k] += sums[k];
        }
    }
}

void FmSynth::mix(std::vector<float>& out, size_t first) {
    render(out.size() - first, chunk_);
    chunk_.add_to(out.data() + first);
}

}  // namespace front
