// The sound as every sink takes it (the sound device, a WAV file, the web
// page): the beeper's synthesis (through the model of the machine's own
// speaker, when chosen) and, with the FM driver, the FM board's chip, added
// up, at the volume's gain and through the soft limiter that keeps every
// sample below full scale. The one place where the volume is applied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "front/sound/chip_sound.h"
#include "front/sound/samples.h"
#include "front/sound/speaker.h"
#include "front/sound/synth.h"
#include "system/host/ym2203.h"

namespace front {

// The gain of a volume (0..100): the square of the volume's fraction, so that
// equal steps of the volume sound about equally far apart. The two
// syntheses' own scales balance them against each other.
float volume_gain(int volume);

// The soft limiter: samples up to kKnee pass unchanged; above it they bend
// smoothly (a tanh, its slope 1 at the knee) towards kCeiling, which they
// never pass (the loudest come out at it, as float's tanh reaches 1), so
// nothing clips or wraps and no sample is at full scale.
constexpr float kKnee = 0.75f;
constexpr float kCeiling = 0.97f;
float soft_limit(float x);

class SoundMix {
public:
    static constexpr uint32_t kSampleRate = 48000;

    // Samples at kSampleRate from a tone clock of `clock_hz`; `with_fm`: the
    // FM board's chip is heard too; `machine_speaker`: the beeper through
    // the model of the machine's small speaker, else as an ideal one.
    SoundMix(uint32_t clock_hz, bool with_fm, int volume, bool machine_speaker = false);

    // What the syntheses are told, in the order of their ticks: a speaker
    // segment, and (with FM) a register write of the FM board's chip.
    void tone(const ToneSegment& segment) { beeper_.begin(segment); }
    void opn(const host::OpnWrite& w);

    void set_volume(int volume) { gain_ = volume_gain(volume); }

    // Appends the finished samples for the instants before `tick` (no
    // earlier than the last call's) to `out`.
    void render_until(uint64_t tick, Samples& out);

    uint64_t samples_rendered() const { return beeper_.samples_rendered(); }

private:
    BeeperSynth beeper_;
    std::optional<MachineSpeaker> speaker_;
    std::optional<ChipSound> fm_;
    float gain_;
};

}  // namespace front
