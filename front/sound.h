// The machine's speaker, heard: the model's speaker segments through the
// band-limited synthesis (and the FM driver's voices through their own), to the sound device or a WAV file, paced by the
// model's time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "front/audio_sdl.h"
#include "front/fmsynth.h"
#include "front/options.h"
#include "front/synth.h"
#include "front/wav.h"
#include "system/host/machine.h"

namespace front {

class SoundOutput {
public:
    SoundOutput() = default;
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Listens to `machine`'s speaker from now on. False, with `error`, when
    // the WAV file cannot be written. A missing sound device is no failure:
    // when the speaker first sounds, one line on standard error says so and
    // the sound goes nowhere. With `fm`, the FM driver's voices are heard
    // too, mixed with the speaker.
    bool start(host::Machine& machine, const HostSettings& settings, std::string& error,
               host::FmDriver* fm = nullptr);
    // Renders the sound up to the machine's time, plays out what is queued
    // and closes the file or the device.
    void finish();

    uint64_t samples() const { return synth_ ? synth_->samples_rendered() : 0; }

private:
    void render(uint64_t tick);
    void open_device();

    host::Machine* machine_ = nullptr;
    std::unique_ptr<BeeperSynth> synth_;
    std::unique_ptr<FmSynth> fm_synth_;
    host::FmDriver* fm_ = nullptr;
    WavWriter wav_;
    SdlAudioSink device_;
    std::vector<float> buffer_;
    uint64_t chunk_ticks_ = 0;  // render in chunks of about this many ticks
    uint64_t rendered_ = 0;
    bool want_device_ = false;  // open the device when the speaker first sounds
};

}  // namespace front
