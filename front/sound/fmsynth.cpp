// Two-operator FM voices with ADSR envelopes, added to the beeper's samples.
//
// The sine comes from a table with linear interpolation between its entries:
// its error is below 2e-6 of a full swing (about -115 dB), far under the
// 16-bit samples' own rounding. Samples between two events are worked out in
// one run, and while no voice sounds nothing is added at all.
#include "front/sound/fmsynth.h"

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

// sin(2 pi x) for x in cycles: kSineSteps entries a cycle, each with the
// step to the next entry (the last entry's to sin(2 pi) itself) beside it.
constexpr int kSineSteps = 2048;
struct SineTable {
    struct Entry {
        double value;
        double rise;
    };
    alignas(16) std::array<Entry, kSineSteps> entry;
    SineTable() {
        for (int i = 0; i < kSineSteps; ++i) {
            entry[static_cast<size_t>(i)].value = std::sin(kTwoPi * i / kSineSteps);
        }
        for (int i = 0; i < kSineSteps; ++i) {
            const double next = std::sin(kTwoPi * (i + 1) / kSineSteps);
            entry[static_cast<size_t>(i)].rise = next - entry[static_cast<size_t>(i)].value;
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
    const SineTable::Entry& e = kSine.entry[static_cast<size_t>(whole & (kSineSteps - 1))];
    return e.value + e.rise * fraction;
}

// `phase` moved on by `step` (each below one cycle), kept within 0..1.
double advance_phase(double phase, double step) {
    phase += step;
    return phase >= 1.0 ? phase - 1.0 : phase;
}

}  // namespace

FmVoice::FmVoice(uint32_t clock_hz, uint32_t sample_rate) : clock_(clock_hz), rate_(sample_rate) {}

void FmVoice::event(const host::FmNoteEvent& e) {
    pending_.push_back(e);
}

void FmVoice::apply(const host::FmNoteEvent& e) {
    switch (e.kind) {
        case host::FmNoteEvent::kKeyOn: {
            stage_ = Stage::kAttack;
            instrument_ = e.instrument % 4;
            gain_ = FmSynth::kVoicePeak * e.volume / 15.0;
            const Patch& p = kPatches[instrument_];
            attack_step_ = 1.0 / (p.attack * rate_);
            decay_step_ = (1.0 - p.sustain) / (p.decay * rate_);
            carrier_step_ = e.hz / rate_;
            modulator_step_ = e.hz * p.ratio / rate_;
            break;
        }
        case host::FmNoteEvent::kKeyOff:
            if (stage_ != Stage::kOff) {
                stage_ = Stage::kRelease;
                release_ = 1.0 / (kPatches[instrument_].release * rate_);
            }
            break;
        case host::FmNoteEvent::kSilence:
            if (stage_ != Stage::kOff) {
                stage_ = Stage::kRelease;
                release_ = 1.0 / (host::FmDriver::kStopFadeSeconds * 0.5 * rate_);
            }
            break;
    }
}

namespace {

// The operators of `n` samples, from each sample's envelope level and
// phases, into to[0..n).
void operators(float* __restrict to, const double* __restrict level,
               const double* __restrict carrier, const double* __restrict modulator, size_t n,
               double index, double gain) {
    for (size_t k = 0; k < n; ++k) {
        const double mod = sine_of_phase(modulator[k]) * index * (0.3 + 0.7 * level[k]);
        // The modulation is within +-3 radians, less than half a cycle: one
        // cycle more keeps the carrier's phase positive.
        const double out = sine_of_phase(carrier[k] + mod * (1.0 / kTwoPi) + 1.0) * level[k] * gain;
        to[k] = static_cast<float>(out);
    }
}

}  // namespace

// The envelope moves on by one sample: `level` in `stage`, with the voice's
// steps.
inline void FmVoice::envelope(Stage& stage, double& level) const {
    switch (stage) {
        case Stage::kAttack:
            level += attack_step_;
            if (level >= 1.0) {
                level = 1.0;
                stage = Stage::kDecay;
            }
            break;
        case Stage::kDecay:
            level -= decay_step_;
            if (level <= kPatches[instrument_].sustain) {
                level = kPatches[instrument_].sustain;
                stage = Stage::kSustain;
            }
            break;
        case Stage::kRelease:
            level -= release_;
            if (level <= 0.0) {
                level = 0.0;
                stage = Stage::kOff;
            }
            break;
        default:
            break;
    }
}

// The voice's next `run` samples into to[0..run), 0 from where it falls
// silent on. Block by block: first the envelope and the
// phases, one sample after the other, then the operators of the whole block,
// whose samples no longer depend on each other. The voice's state is in
// local variables meanwhile, so that the steps from sample to sample stay in
// registers.
void FmVoice::run(float* to, size_t run) {
    constexpr size_t kBlockSamples = 256;
    const double index = kPatches[instrument_].index;
    const double gain = gain_;
    const double carrier_step = carrier_step_;
    const double modulator_step = modulator_step_;
    Stage stage = stage_;
    double level_now = level_;
    double c = carrier_;
    double m = modulator_;
    size_t done = 0;
    while (done < run && stage != Stage::kOff) {
        double level[kBlockSamples];
        double carrier[kBlockSamples];
        double modulator[kBlockSamples];
        const size_t most = std::min(kBlockSamples, run - done);
        size_t n = 0;
        bool silent = true;  // every level 0: the samples are 0
        while (n < most && stage != Stage::kOff) {
            if (stage == Stage::kSustain) {
                // The envelope holds: only the phases move.
                const double held = level_now;
                silent = silent && held == 0.0;
                for (; n < most; ++n) {
                    level[n] = held;
                    carrier[n] = c;
                    modulator[n] = m;
                    c = advance_phase(c, carrier_step);
                    m = advance_phase(m, modulator_step);
                }
                break;
            }
            envelope(stage, level_now);
            level[n] = level_now;
            silent = silent && level_now == 0.0;
            carrier[n] = c;
            modulator[n] = m;
            c = advance_phase(c, carrier_step);
            m = advance_phase(m, modulator_step);
            ++n;
        }
        // A sample at level 0 is a zero of either sign, all the same to the
        // sums it goes into (FmSynth::mix).
        if (silent) {
            std::fill(to + done, to + done + n, 0.0f);
        } else {
            operators(to + done, level, carrier, modulator, n, index, gain);
        }
        done += n;
    }
    std::fill(to + done, to + run, 0.0f);
    stage_ = stage;
    level_ = level_now;
    carrier_ = c;
    modulator_ = m;
}

bool FmVoice::render(size_t count, float* out) {
    bool any = false;
    size_t i = 0;
    while (i < count) {
        // Events whose tick lies at or before this sample's instant.
        while (!pending_.empty() &&
               samples_before(pending_.front().tick, clock_, rate_) <= emitted_) {
            apply(pending_.front());
            pending_.pop_front();
        }
        // The samples before the next event's: the first whose instant is at
        // or after its tick.
        size_t length = count - i;
        if (!pending_.empty()) {
            const uint64_t next = samples_before(pending_.front().tick, clock_, rate_);
            length = static_cast<size_t>(std::min<uint64_t>(length, next - emitted_));
        }
        if (stage_ != Stage::kOff) {
            if (!any) {
                std::fill(out, out + i, 0.0f);
                any = true;
            }
            run(out + i, length);
        } else if (any) {
            std::fill(out + i, out + i + length, 0.0f);
        }
        i += length;
        emitted_ += length;
    }
    return any;
}

FmSynth::FmSynth(uint32_t clock_hz, uint32_t sample_rate)
    : voices_{{clock_hz, sample_rate}, {clock_hz, sample_rate}, {clock_hz, sample_rate}} {}

void FmSynth::event(const host::FmNoteEvent& e) {
    voices_[e.voice % kVoices].event(e);
}

void FmSynth::mix(std::span<float> out) {
    const size_t count = out.size();
    float* sum = nullptr;  // the first sounding voice's samples, the others added to them
    for (int v = 0; v < kVoices; ++v) {
        std::vector<float>& samples = samples_[v];
        samples.resize(count);
        if (!voices_[v].render(count, samples.data())) {
            continue;  // silent: nothing to add
        }
        if (sum == nullptr) {
            sum = samples.data();
            continue;
        }
        for (size_t k = 0; k < count; ++k) {
            sum[k] += samples[k];
        }
    }
    if (sum != nullptr) {
        for (size_t k = 0; k < count; ++k) {
            out[k] += sum[k];
        }
    }
}

}  // namespace front
