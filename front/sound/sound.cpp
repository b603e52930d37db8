// The speaker and the FM voices through their syntheses, to the sound device
// or a WAV file.
#include "front/sound/sound.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "front/report.h"

namespace front {

bool SoundOutput::start(host::Machine& machine, const HostSettings& settings, std::string& error,
                        host::FmDriver* fm) {
    machine_ = &machine;
    // In real time a millisecond at a time keeps the device's queue short;
    // in fast mode larger chunks cost less.
    chunk_ticks_ = machine.tone_clock_hz() / (settings.clock == Clock::real ? 1000 : 50);
    rendered_ = machine.now();
    paced_ = settings.clock == Clock::real;
    volume_ = settings.volume;
    switch (settings.audio) {
        case Audio::none:
            machine_ = nullptr;
            return true;  // nothing to hear: the speaker is not listened to
        case Audio::file:
            wav_what_ = "cannot write the sound to '" + printable(settings.audio_file) + "'";
            if (!wav_.open(settings.audio_file, SoundMix::kSampleRate)) {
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
    mix_.emplace(machine.tone_clock_hz(), fm != nullptr, settings.volume);
    fm_ = fm;
    machine.set_beeper_sink([this](const host::BeeperSegment& s) {
        if (want_device_ && (s.period != 0 || s.level != 0)) {
            open_device();
        }
        mix_->tone(ToneSegment{s.start, s.period, s.phase, s.level});
    });
    if (fm != nullptr) {
        fm->set_note_sink([this](const host::FmNoteEvent& e) {
            if (want_device_ && e.kind == host::FmNoteEvent::kKeyOn) {
                open_device();
            }
            mix_->fm(e);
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

int SoundOutput::set_volume(int volume) {
    volume_ = std::clamp(volume, 0, 100);
    if (mix_) {
        mix_->set_volume(volume_);
    }
    return volume_;
}

bool SoundOutput::also_to_file(const std::string& path, std::string& error) {
    wav_what_ = "cannot write the sound to '" + printable(path) + "'";
    if (!wav_.open(path, SoundMix::kSampleRate)) {
        error = wav_what_ + ": " + wav_.error();
        return false;
    }
    return true;
}

void SoundOutput::open_device() {
    want_device_ = false;
    SdlAudioSink::Options options;
    options.sample_rate = SoundMix::kSampleRate;
    if (!device_.open(options)) {
        std::fprintf(stderr, "warbloom: %s; playing in silence\n", device_.error().c_str());
        return;
    }
    // A little silence first: the queue the device plays from.
    std::vector<float> lead(paced_ ? regulator_.target() : device_.target_samples(), 0.0f);
    device_.queue(lead);
}

void SoundOutput::render(uint64_t tick) {
    buffer_.clear();
    mix_->render_until(tick, buffer_);
    if (buffer_.empty()) {
        return;
    }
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
    rendered_ = std::max(rendered_, machine_->now());
    render(rendered_);
    if (wav_.is_open() && !wav_.close()) {
        report_output_failure(wav_what_, wav_.error());
    }
    if (device_.is_open()) {
        device_.drain_and_close(std::chrono::milliseconds(500));
    }
    machine_ = nullptr;
}

}  // namespace front
