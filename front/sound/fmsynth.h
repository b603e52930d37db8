// The model's FM driver as a listener hears it: three voices of two-operator
// FM (a modulator that bends the phase of a carrier), each with an ADSR
// envelope, made from the driver's note events and added to the beeper's
// samples. Sample n stands for the instant n / sample_rate, as in the beeper
// synthesis, so both stay in step; an event at tick t takes effect at the
// first sample at or after t.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "front/sound/samples.h"
#include "system/host/fmdriver.h"

namespace front {

// One of the three voices: its note events, and its samples from them.
class FmVoice {
public:
    FmVoice(uint32_t clock_hz, uint32_t sample_rate);

    // A note event of this voice; events come in the order of their ticks.
    void event(const host::FmNoteEvent& e);
    // The voice's next `count` samples, written to out[0..count) (0 where it
    // is silent): true. False when it is silent through all of them, and
    // out is left as it is.
    bool render(size_t count, float* out);
    // The samples from those made so far to the instants before `tick`, as
    // the beeper's synthesis counts them (BeeperSynth::samples_before).
    size_t samples_until(uint64_t tick) const {
        return static_cast<size_t>(samples_before(tick, clock_, rate_) - emitted_);
    }
    // Before any event or render: the first sample to make is the first at
    // or after `tick` (those before it are silent).
    void start_at(uint64_t tick) { emitted_ += samples_until(tick); }

private:
    enum class Stage { kOff, kAttack, kDecay, kSustain, kRelease };
    void apply(const host::FmNoteEvent& e);
    void envelope(Stage& stage, double& level) const;
    // The next `run` samples into to[0..run), 0 from where the voice falls
    // silent on.
    void run(float* to, size_t run);

    uint32_t clock_;
    uint32_t rate_;
    uint64_t emitted_ = 0;
    std::deque<host::FmNoteEvent> pending_;

    Stage stage_ = Stage::kOff;
    double level_ = 0;    // envelope, 0..1
    double release_ = 0;  // level lost per sample while releasing
    double carrier_ = 0;  // phases, in cycles
    double modulator_ = 0;
    double gain_ = 0;
    int instrument_ = 0;
    // Per sample, from the note and its instrument: the envelope's rise and
    // fall, and the operators' phase steps in cycles.
    double attack_step_ = 0;
    double decay_step_ = 0;
    double carrier_step_ = 0;
    double modulator_step_ = 0;
};

class FmSynth {
public:
    // The peak of one voice at full volume; balanced against the beeper's
    // scale (BeeperSynth::kOutputScale), so that a song of three voices is
    // as loud as the beeper's songs.
    static constexpr float kVoicePeak = 0.43f;
    static constexpr int kVoices = 3;

    FmSynth(uint32_t clock_hz, uint32_t sample_rate);

    // A note event of the driver; events come in the order of their ticks.
    void event(const host::FmNoteEvent& e);
    // Adds the next out.size() samples of the three voices to out[0],
    // out[1], ...: the sounding voices added to each other first, in the
    // voices' order, and their sum to the sample.
    void mix(std::span<float> out);

private:
    FmVoice voices_[kVoices];
    std::vector<float> samples_[kVoices];  // mix()'s, a voice's each
};

}  // namespace front
