// The speaker and the FM voices through their syntheses, to the sound device
// or a WAV file.
#include "front/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#if defined(__SSE__)
#include <immintrin.h>
#endif

#include "front/sound/mix.h"
#include "front/report.h"

namespace front {

namespace {

constexpr uint32_t kSampleRate = 48000;

// out[k] = (out[k] + the voices' samples added up in their order) * gain for
// the `count` voices; whether a sample lies past the limiter's knee. In one
// pass, on vectors (a running largest size would keep the loop to one sample
// at a time).
bool add_with_gain(float* out, size_t n, const float* const* voices, size_t count, float gain) {
    uint32_t past_knee = 0;  // all ones from the first such sample on (a lane mask, not a bool)
    sum_voices(out, n, voices, count, [gain, &past_knee](float sum) {
        const float x = sum * gain;
        past_knee |= std::fabs(x) > kKnee ? ~0u : 0u;
        return x;
    });
    return past_knee != 0;
}

// Appends samples[0..n) to `to` past this thread's cache: the batch is
// read next by the writer's thread (and was last read by it), so stores that
// went through the cache would first fetch each line from the other core.
void append_streaming(Samples& to, const float* samples, size_t n) {
    const size_t first = to.size();
    to.resize(first + n);
    float* const out = to.data() + first;
    size_t k = 0;
#if defined(__SSE__)
    for (; k < n && reinterpret_cast<uintptr_t>(out + k) % 16 != 0; ++k) {
        out[k] = samples[k];
    }
    for (; k + 4 <= n; k += 4) {
        _mm_stream_ps(out + k, _mm_loadu_ps(samples + k));
    }
    // Seen by the writer's thread before the batch is handed over.
    _mm_sfence();
#endif
    std::copy(samples + k, samples + n, out + k);
}

}  // namespace

float SoundOutput::gain_for(int volume) {
    return volume_gain(volume);
}

bool SoundOutput::start(host::Machine& machine, const HostSettings& settings, std::string& error,
                        host::FmDriver* fm) {
    machine_ = &machine;
    // In real time a millisecond at a time keeps the device's queue short;
    // in fast mode larger chunks cost less.
    chunk_ticks_ = machine.tone_clock_hz() / (settings.clock == Clock::real ? 1000 : 50);
    rendered_ = machine.now();
    paced_ = settings.clock == Clock::real;
    gain_ = gain_for(settings.volume);
    const uint32_t tone_hz = machine.tone_clock_hz();
    auto make_syntheses = [this, tone_hz, fm] {
        synth_ = std::make_unique<BeeperSynth>(tone_hz, kSampleRate);
        if (fm != nullptr) {
            fm_synth_ = std::make_unique<FmSynth>(tone_hz, kSampleRate);
        }
    };

    switch (settings.audio) {
        case Audio::none:
            machine_ = nullptr;
            return true;  // nothing to hear: the speaker is not listened to
        case Audio::file:
            wav_what_ = "cannot write the sound to '" + printable(settings.audio_file) + "'";
            if (!wav_.open(settings.audio_file, kSampleRate)) {
                error = wav_what_ + ": " + wav_.error();
                return false;
            }
            break;
        case Audio::device:
            // Opened when the speaker first sounds: a run that never sounds
            // (the usage screen, a file that does not load) leaves it alone.
            want_device_ = true;
            break;
    }
    if (fm != nullptr) {
        fm_ = fm;
    }

    if (settings.audio == Audio::file) {
        // To a file: the beeper's synthesis on a thread of its own, the FM
        // voices' on another, and the file on a third.
        to_writer_ = true;
        // The writer's thread puts the gain and the limiter on the samples
        // too (the synthesis thread has more to do), in place, a piece at a
        // time: each is written while it is still in the cache.
        writer_.start([] {},
                      [this](Samples& samples) {
                          for (size_t k = 0; k < samples.size(); k += kFinishPiece) {
                              const size_t n = std::min(kFinishPiece, samples.size() - k);
                              finish_samples(samples.data() + k, n, nullptr, 0);
                              if (!wav_.write({samples.data() + k, n})) {
                                  report_output_failure(wav_what_, wav_.error());
                                  return;
                              }
                          }
                      });
        notes_.start(
            [this, tone_hz] { synth_ = std::make_unique<BeeperSynth>(tone_hz, kSampleRate); },
            [this](const std::vector<SoundNote>& notes) {
                for (const SoundNote& note : notes) {
                    carry_out(note);
                }
            });
        if (fm != nullptr) {
            fm_workers_.start(tone_hz, kSampleRate, FmWorkers::workers_for_this_machine());
            fm->set_note_sink([this](const host::FmNoteEvent& e) { fm_workers_.event(e); });
        }
        machine.set_beeper_sink([this](const host::BeeperSegment& s) {
            notes_.batch().push_back(
                SoundNote::begin(ToneSegment{s.start, s.period, s.phase, s.level}));
        });
        machine.set_time_sink([this](uint64_t now) {
            if (now >= rendered_ + chunk_ticks_) {
                rendered_ = now;
                note_render(now);
                machine_->set_time_sink_from(rendered_ + chunk_ticks_);
            }
        });
        machine.set_time_sink_from(rendered_ + chunk_ticks_);
        return true;
    }

    make_syntheses();
    machine.set_beeper_sink([this](const host::BeeperSegment& s) {
        if (want_device_ && (s.period != 0 || s.level != 0)) {
            open_device();
        }
        synth_->begin(ToneSegment{s.start, s.period, s.phase, s.level});
    });
    if (fm != nullptr) {
        fm->set_note_sink([this](const host::FmNoteEvent& e) {
            if (want_device_ && e.kind == host::FmNoteEvent::kKeyOn) {
                open_device();
            }
            fm_synth_->event(e);
        });
    }
    machine.set_time_sink([this](uint64_t now) {
        if (now >= rendered_ + chunk_ticks_) {
            rendered_ = now;
            render(now);
            machine_->set_time_sink_from(rendered_ + chunk_ticks_);
        }
    });
    machine.set_time_sink_from(rendered_ + chunk_ticks_);
    return true;
}

void SoundOutput::note_render(uint64_t tick) {
    const bool with_fm = fm_workers_.note_render(tick);
    notes_.batch().push_back(SoundNote::render(tick, with_fm));
    if (++renders_noted_ >= kRendersPerBatch) {
        renders_noted_ = 0;
        fm_workers_.send();
        notes_.send();
    }
}

void SoundOutput::carry_out(const SoundNote& note) {
    switch (note.kind) {
        case SoundNote::kTone:
            synth_->begin(note.tone);
            break;
        case SoundNote::kFm:
            fm_synth_->event(note.fm);
            break;
        case SoundNote::kRender:
            render(note.tick, note.with_fm);
            break;
    }
}

bool SoundOutput::also_to_file(const std::string& path, std::string& error) {
    wav_what_ = "cannot write the sound to '" + printable(path) + "'";
    if (!wav_.open(path, kSampleRate)) {
        error = wav_what_ + ": " + wav_.error();
        return false;
    }
    return true;
}

void SoundOutput::open_device() {
    want_device_ = false;
    SdlAudioSink::Options options;
    options.sample_rate = kSampleRate;
    if (!device_.open(options)) {
        std::fprintf(stderr, "warbloom: %s; playing in silence\n", device_.error().c_str());
        return;
    }
    // A little silence first: the queue the device plays from.
    std::vector<float> lead(paced_ ? regulator_.target() : device_.target_samples(), 0.0f);
    device_.queue(lead);
}

void SoundOutput::finish_samples(float* samples, size_t n, const float* const* voices,
                                 size_t count) const {
    // The gain on every sample, and the limiter only where a sample goes
    // past the knee (the loop without it runs on vectors). Below the knee
    // the limiter leaves a sample as it is, so how the samples are cut into
    // pieces for this makes no difference.
    if (add_with_gain(samples, n, voices, count, gain_)) {
        for (size_t k = 0; k < n; ++k) {
            samples[k] = soft_limit(samples[k]);
        }
    }
}

void SoundOutput::render(uint64_t tick, bool with_fm) {
    // The samples are made in a buffer of this thread's, which stays in its
    // cache from render to render.
    buffer_.clear();
    synth_->render_until(tick, buffer_);
    float* const samples = buffer_.data();
    const size_t n = buffer_.size();
    const float* voices[FmSynth::kVoices];
    size_t sounding = 0;
    if (with_fm) {
        // The FM voices' samples for the same instants, from their threads.
        sounding = fm_workers_.next(voices);
    } else if (fm_synth_) {
        fm_synth_->mix({samples, n});
    }
    if (n == 0) {
        return;
    }
    if (to_writer_) {
        // The voices added; the gain and the limiter follow on the writer's
        // thread.
        add_voices(samples, n, voices, sounding);
        Samples& batch = writer_.batch();
        if (batch.capacity() < kWriteBatch) {
            // A new batch: room for all of it at once, so that it is not
            // moved (copied whole) each time it grows.
            batch.reserve(2 * kWriteBatch);
        }
        append_streaming(batch, samples, n);
        if (batch.size() >= kWriteBatch) {
            writer_.send();
        }
        return;
    }
    finish_samples(samples, n, voices, sounding);
    if (wav_.is_open() && !wav_.write(buffer_)) {
        report_output_failure(wav_what_, wav_.error());
    }
    if (device_.is_open()) {
        if (paced_) {
            queue_paced();
        } else {
            device_.queue(buffer_);
        }
    }
}

void SoundOutput::queue_paced() {
    lead_stats_.lowest = std::min(lead_stats_.lowest, device_.queued_samples());
    device_.queue(buffer_);
    const size_t lead = device_.queued_samples();
    lead_stats_.highest = std::max(lead_stats_.highest, lead);
    ++lead_stats_.chunks;
    switch (regulator_.after_queue(lead)) {
        case LeadRegulator::Action::none:
            break;
        case LeadRegulator::Action::wait:
            ++lead_stats_.waits;
            device_.wait_until_queued_at_most(regulator_.target(), std::chrono::milliseconds(200));
            // The time spent waiting is not made up: the machine goes on from here.
            machine_->set_clock_mode(host::ClockMode::kRealTime);
            break;
        case LeadRegulator::Action::run_ahead:
            ++lead_stats_.run_aheads;
            machine_->set_clock_mode(host::ClockMode::kFast);
            break;
        case LeadRegulator::Action::follow_clock:
            machine_->set_clock_mode(host::ClockMode::kRealTime);
            break;
    }
}

void SoundOutput::finish() {
    if (machine_ == nullptr) {
        return;
    }
    machine_->set_time_sink(nullptr);
    machine_->set_beeper_sink(nullptr);
    if (paced_ && regulator_.running_ahead()) {
        machine_->set_clock_mode(host::ClockMode::kRealTime);
    }
    if (fm_ != nullptr) {
        fm_->set_note_sink(nullptr);
        fm_ = nullptr;
    }
    const uint64_t last = std::max(rendered_, machine_->now());
    if (notes_.running()) {
        note_render(last);
        fm_workers_.finish();
        notes_.finish();
        writer_.finish();
    } else {
        rendered_ = last;
        render(last);
    }
    if (wav_.is_open() && !wav_.close()) {
        report_output_failure(wav_what_, wav_.error());
    }
    if (device_.is_open()) {
        device_.drain_and_close(std::chrono::milliseconds(500));
    }
    machine_ = nullptr;
}

}  // namespace front
