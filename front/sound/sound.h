// The machine's speaker, heard: the model's speaker segments through the
// band-limited synthesis (and the FM driver's voices through their own), to
// the sound device or a WAV file. In real time the device paces the machine:
// its lead is kept within a band (front/sound/pacing.h). To a file, the syntheses
// and the file run on threads of their own (front/sound/sound_pipe.h).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "front/sound/audio_sdl.h"
#include "front/sound/fm_threads.h"
#include "front/sound/fmsynth.h"
#include "front/options.h"
#include "front/sound/pacing.h"
#include "front/sound/samples.h"
#include "front/sound/sound_pipe.h"
#include "front/sound/synth.h"
#include "front/sound/wav.h"
#include "system/host/machine.h"

namespace front {

class SoundOutput {
public:
    SoundOutput() = default;
    // Ends the sound's threads (in the order they feed each other), when
    // finish() has not.
    ~SoundOutput() {
        fm_workers_.finish();
        notes_.finish();
        writer_.finish();
    }
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Listens to `machine`'s speaker from now on. False, with `error`, when
    // the WAV file cannot be written. A missing sound device is no failure:
    // when the speaker first sounds, one line on standard error says so and
    // the sound goes nowhere. With `fm`, the FM driver's voices are heard
    // too, mixed with the speaker.
    bool start(host::Machine& machine, const HostSettings& settings, std::string& error,
               host::FmDriver* fm = nullptr);
    // With the sound device, every sample rendered from now on goes to a
    // WAV file as well, so that what the device played can be compared with
    // what it was given. False, with `error`, when the file cannot be written.
    bool also_to_file(const std::string& path, std::string& error);
    // Renders the sound up to the machine's time, plays out what is queued
    // and closes the file or the device.
    void finish();

    uint64_t samples() const { return synth_ ? synth_->samples_rendered() : 0; }

    // The gain of a volume (0..100) on the mix of the beeper and the FM
    // voices: the square of the volume's fraction, so that equal steps of the
    // volume sound about equally far apart. The two syntheses' own scales
    // balance them against each other; a soft limiter then keeps every
    // sample below full scale.
    static float gain_for(int volume);

    // The device's lead in real-time play, from the first chunk queued on:
    // the least queued just before a chunk, the most just after one, and
    // how often the regulator waited or ran ahead.
    struct LeadStats {
        size_t lowest = SIZE_MAX;
        size_t highest = 0;
        uint64_t chunks = 0;
        uint64_t waits = 0;
        uint64_t run_aheads = 0;
    };
    const LeadStats& lead_stats() const { return lead_stats_; }
    // The lead in samples at 48 kHz that real-time play keeps to, after each
    // chunk queued. Between chunks the device plays it down by up to one
    // sleep of the machine (16 ms) and one buffer of the device's (5 ms).
    static constexpr size_t kLeadTarget = 2112;  // 44 ms
    static constexpr size_t kLeadBand = 576;     // 38 to 50 ms

private:
    // Renders up to `tick`; `with_fm`: the FM voices' threads have samples
    // for these instants.
    void render(uint64_t tick, bool with_fm = false);
    // samples[k] = (samples[k] + the `count` voices' samples at k) at the
    // volume's gain, through the soft limiter.
    void finish_samples(float* samples, size_t n, const float* const* voices, size_t count) const;
    void carry_out(const SoundNote& note);
    void open_device();
    void queue_paced();

    host::Machine* machine_ = nullptr;
    std::unique_ptr<BeeperSynth> synth_;
    std::unique_ptr<FmSynth> fm_synth_;
    host::FmDriver* fm_ = nullptr;
    WavWriter wav_;
    std::string wav_what_;  // "cannot write the sound to 'PATH'"
    SdlAudioSink device_;
    Samples buffer_;
    uint64_t chunk_ticks_ = 0;  // render in chunks of about this many ticks
    uint64_t rendered_ = 0;
    bool want_device_ = false;  // open the device when the speaker first sounds
    bool paced_ = false;        // real time: the device's lead is regulated
    float gain_ = 1.0f;         // the volume's gain
    LeadRegulator regulator_{kLeadTarget, kLeadBand};
    LeadStats lead_stats_;
    // To a file: the beeper's synthesis on a thread of its own, which alone
    // touches synth_ and buffer_ until finish() (rendered_ then counts what
    // the machine's thread has asked for); the FM voices on threads of their
    // own (front/sound/fm_threads.h); and the file on another, which alone touches
    // wav_.
    void note_render(uint64_t tick);
    static constexpr int kRendersPerBatch = 64;     // about 1.3 s
    static constexpr size_t kWriteBatch = 1 << 16;  // samples written at once
    Pipe<SoundNote> notes_;
    int renders_noted_ = 0;
    FmWorkers fm_workers_;    // with FM: its voices' threads
    bool to_writer_ = false;  // the file has a thread of its own
    Pipe<float, Samples> writer_;
    static constexpr size_t kFinishPiece = 4096;  // samples the writer finishes at once
};

}  // namespace front
