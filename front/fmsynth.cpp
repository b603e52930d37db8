// Two-operator FM voices with ADSR envelopes, added to the beeper's samples.
#include "front/fmsynth.h"

#include <algorithm>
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

}  // namespace

FmSynth::FmSynth(uint32_t clock_hz, uint32_t sample_rate) : clock_(clock_hz), rate_(sample_rate) {}

void FmSynth::event(const host::FmNoteEvent& e) {
    pending_.push_back(e);
}

void FmSynth::apply(const host::FmNoteEvent& e) {
    Voice& v = voices_[e.voice % 3];
    switch (e.kind) {
        case host::FmNoteEvent::kKeyOn:
            v.stage = Stage::kAttack;
            v.hz = e.hz;
            v.instrument = e.instrument % 4;
            v.gain = kVoicePeak * e.volume / 15.0;
            break;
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

float FmSynth::sample(Voice& v) {
    if (v.stage == Stage::kOff) {
        return 0.0f;
    }
    const Patch& p = kPatches[v.instrument];
    switch (v.stage) {
        case Stage::kAttack:
            v.level += 1.0 / (p.attack * rate_);
            if (v.level >= 1.0) {
                v.level = 1.0;
                v.stage = Stage::kDecay;
            }
            break;
        case Stage::kDecay:
            v.level -= (1.0 - p.sustain) / (p.decay * rate_);
            if (v.level <= p.sustain) {
                v.level = p.sustain;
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
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    double mod = std::sin(kTwoPi * v.modulator) * p.index * (0.3 + 0.7 * v.level);
    double out = std::sin(kTwoPi * v.carrier + mod) * v.level * v.gain;
    v.carrier += v.hz / rate_;
    v.carrier -= std::floor(v.carrier);
    v.modulator += v.hz * p.ratio / rate_;
    v.modulator -= std::floor(v.modulator);
    return static_cast<float>(out);
}

void FmSynth::mix(std::vector<float>& out, size_t first) {
    for (size_t i = first; i < out.size(); ++i, ++emitted_) {
        // Events whose tick lies at or before this sample's instant.
        while (!pending_.empty() && pending_.front().tick * rate_ <= emitted_ * uint64_t{clock_}) {
            apply(pending_.front());
            pending_.pop_front();
        }
        float s = 0.0f;
        for (Voice& v : voices_) {
            s += sample(v);
        }
        out[i] += s;
    }
}

}  // namespace front
