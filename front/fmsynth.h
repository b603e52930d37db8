// The model's FM driver as a listener hears it: three voices of two-operator
// FM (a modulator that bends the phase of a carrier), each with an ADSR
// envelope, made from the driver's note events and added to the beeper's
// samples. Sample n stands for the instant n / sample_rate, as in the beeper
// synthesis, so both stay in step; an event at tick t takes effect at the
// first sample at or after t.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "system/host/fmdriver.h"

namespace front {

class FmSynth {
public:
    // The peak of one voice at full volume; balanced against the beeper's
    // scale (BeeperSynth::kOutputScale), so that a song of three voices is
    // as loud as the beeper's songs.
    static constexpr float kVoicePeak = 0.43f;

    FmSynth(uint32_t clock_hz, uint32_t sample_rate);

    // A note event of the driver; events come in the order of their ticks.
    void event(const host::FmNoteEvent& e);
    // Adds the next out.size() - first samples of the three voices to
    // out[first], out[first + 1], ...
    void mix(std::vector<float>& out, size_t first);

    // The next samples of the three voices, apart from what they are added
    // to: their sums, and the spans in which a voice sounds (only there are
    // they added, so that elsewhere the other samples stay exactly as they
    // are). Made on one thread and added on another, they give the samples
    // that mix() gives.
    struct Chunk {
        struct Span {
            size_t begin;
            size_t end;
        };
        std::vector<float> sums;  // empty when no voice sounds
        std::vector<Span> sounding;
        // Adds the sums to out[0], out[1], ... where a voice sounds.
        void add_to(float* out) const;
    };
    void render(size_t count, Chunk& chunk);
    // The samples from those made so far to the instants before `tick`, as
    // the beeper's synthesis counts them (BeeperSynth::samples_before).
    size_t samples_until(uint64_t tick) const {
        const uint64_t before =
            tick / clock_ * rate_ + (tick % clock_ * rate_ + clock_ - 1) / clock_;
        return static_cast<size_t>(before - emitted_);
    }

    uint64_t samples_rendered() const { return emitted_; }

private:
    enum class Stage { kOff, kAttack, kDecay, kSustain, kRelease };
    struct Voice {
        Stage stage = Stage::kOff;
        double level = 0;    // envelope, 0..1
        double release = 0;  // level lost per sample while releasing
        double carrier = 0;  // phases, in cycles
        double modulator = 0;
        double hz = 0;
        double gain = 0;
        int instrument = 0;
        // Per sample, from the note and its instrument: the envelope's rise
        // and fall, and the operators' phase steps in cycles.
        double attack_step = 0;
        double decay_step = 0;
        double carrier_step = 0;
        double modulator_step = 0;
    };
    void apply(const host::FmNoteEvent& e);
    static void envelope(Voice& v);
    static size_t voice_run(Voice& v, float* sum, size_t run);

    uint32_t clock_;
    uint32_t rate_;
    uint64_t emitted_ = 0;
    std::deque<host::FmNoteEvent> pending_;
    Voice voices_[3];
    Chunk chunk_;  // mix()'s
};

}  // namespace front
