// The machine's speaker, heard: the model's speaker segments through the
// band-limited synthesis (and the FM board's chip through its own), mixed
// (front/sound/mix.h) to the sound device or a WAV file, on the machine's
// thread, a chunk at a time. In real time the device paces the machine: the
// machine's time follows the device's clock, a lead of a few milliseconds
// (--latency) ahead of it, a step more after each time the device ran dry
// (front/sound/pacing.h), and the machine wakes to render the sound just
// before the device comes for each buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "front/options.h"
#include "front/sound/audio_sdl.h"
#include "front/sound/mix.h"
#include "front/sound/pacing.h"
#include "front/sound/samples.h"
#include "front/sound/vgm.h"
#include "front/sound/wav.h"
#include "system/host/fmdriver.h"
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
    // the sound goes nowhere. With `fm`, the FM board's chip that the driver
    // plays is heard too, mixed with the speaker; with a VGM file, the
    // chip's writes go to it, its tag naming `song`.
    bool start(host::Machine& machine, const HostSettings& settings, std::string& error,
               host::FmDriver* fm = nullptr, std::string_view song = {});
    // With the sound device, every sample rendered from now on goes to a
    // WAV file as well, so that what the device played can be compared with
    // what it was given. False, with `error`, when the file cannot be written.
    bool also_to_file(const std::string& path, std::string& error);
    // Renders the sound up to the machine's time, plays out what is queued
    // and closes the file or the device.
    void finish();

    uint64_t samples() const { return mix_ ? mix_->samples_rendered() : 0; }

    // The volume (0..100) of the sound rendered from now on, `volume` kept
    // within that range: the value taken.
    int set_volume(int volume);
    int volume() const { return volume_; }

    // The device's lead in real-time play, from the first chunk queued on:
    // the least queued just before a chunk, the most just after one, how
    // often the device ran dry (each time the lead grew), the lead kept at
    // the end, the longest wall time from one chunk to the next, the leads
    // after the chunks added up (their mean), and how often sound made ahead
    // of the lead was waited for.
    struct LeadStats {
        size_t lowest = SIZE_MAX;
        size_t highest = 0;
        uint64_t chunks = 0;
        uint64_t dry_spells = 0;
        uint64_t holds = 0;  // times the machine waited for a surplus to play down
        size_t target = 0;
        int64_t longest_gap_ns = 0;
        uint64_t lead_sum = 0;
    };
    const LeadStats& lead_stats() const { return lead_stats_; }
    // After the device ran dry the lead grows by this much.
    static constexpr size_t kLeadStep = 192;  // 4 ms at 48 kHz
    static constexpr size_t kLeadSpare = 12;  // a quarter of a millisecond
    // Chunks this far apart in wall time: the process was stopped, or the
    // host starved it far beyond any lead (the machine's time then goes on
    // from where it is, system/host/time_base.h).
    static constexpr int64_t kStoppedNs = 250000000;
    // After that, how long the device's pulls may find the queue short.
    static constexpr int64_t kSettleNs = 50000000;

private:
    // Renders up to `tick` and hands the samples to the file and the device.
    void render(uint64_t tick);
    void open_device();
    void queue_paced();
    // The wake grid on the device's clock: a wake before each pull.
    void set_wake_grid();
    static int64_t device_clock(void* sound);
    static void woke(void* sound);
    void keep_lead();
    void chip_write(const host::OpnWrite& w);

    host::Machine* machine_ = nullptr;
    std::optional<SoundMix> mix_;
    bool with_fm_ = false;  // the FM driver is there: its board's chip is heard
    WavWriter wav_;
    VgmWriter vgm_;
    std::string wav_what_;  // "cannot write the sound to 'PATH'"
    SdlAudioSink device_;
    Samples buffer_;            // a chunk's samples, reused from chunk to chunk
    uint64_t chunk_ticks_ = 0;  // render in chunks of about this many ticks
    uint64_t rendered_ = 0;
    int volume_ = 0;
    bool want_device_ = false;  // open the device when the speaker first sounds
    bool paced_ = false;        // real time: the machine follows the device's clock
    bool clock_set_ = false;    // the machine's wall clock is the device's
    int latency_ms_ = 8;
    size_t lead_silence_ = 0;      // samples of silence to queue before the next chunk
    LeadKeeper keeper_{0, 0};      // set when the device opens
    int64_t last_chunk_ns_ = 0;    // when the last chunk was queued
    int64_t settle_until_ns_ = 0;  // back from a stop: no dry spell until then
    LeadStats lead_stats_;
};

}  // namespace front
