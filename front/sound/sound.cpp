// The speaker and the FM voices through their syntheses, to the sound device
// or a WAV file.
#include "front/sound/sound.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "front/report.h"
#include "system/ports.h"

namespace front {

bool SoundOutput::start(host::Machine& machine, const HostSettings& settings, std::string& error,
                        host::FmDriver* fm, std::string_view song) {
    machine_ = &machine;
    // In real time a millisecond at a time keeps the device's queue short;
    // in fast mode larger chunks cost less.
    chunk_ticks_ = machine.tone_clock_hz() / (settings.clock == Clock::real ? 1000 : 50);
    rendered_ = machine.now();
    paced_ = settings.clock == Clock::real;
    latency_ms_ = settings.latency_ms;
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
    mix_.emplace(machine.tone_clock_hz(), fm != nullptr, settings.volume,
                 settings.speaker == Speaker::machine);
    with_fm_ = fm != nullptr;
    machine.set_beeper_sink([this](const host::BeeperSegment& s) {
        if (want_device_ && (s.period != 0 || s.level != 0)) {
            open_device();
        }
        mix_->tone(ToneSegment{s.start, s.period, s.phase, s.level});
    });
    if (!settings.vgm_file.empty() &&
        !vgm_.open(settings.vgm_file, machine.tone_clock_hz(), host::Ym2203::kMasterClockHz,
                   VgmWriter::tag_for(song, machine.kind()), error)) {
        return false;
    }
    if (with_fm_ || vgm_.is_open()) {
        machine.board().fm().set_write_sink([this](const host::OpnWrite& w) { chip_write(w); });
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

// A write of the FM board's chip: to the synthesis and the VGM file. A key
// on, or an SSG level above 0, is the chip sounding: the device opens.
void SoundOutput::chip_write(const host::OpnWrite& w) {
    if (with_fm_) {
        const bool sounds = (w.reg == OPN_KEY && (w.value & 0xF0) != 0) ||
                            (w.reg >= OPN_SSG_LEVEL && w.reg < OPN_SSG_LEVEL + 3 && w.value != 0);
        if (want_device_ && sounds) {
            open_device();
        }
        mix_->opn(w);
    }
    if (vgm_.is_open()) {
        vgm_.write(w);
    }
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
    options.latency = std::chrono::milliseconds(latency_ms_);
    if (!device_.open(options)) {
        std::fprintf(stderr, "warbloom: %s; playing in silence\n", device_.error().c_str());
        return;
    }
    // The band: the lead after a chunk moves by a device buffer (taken at
    // once) and by the part of a wake not rendered yet; three of the
    // device's buffers hold both with a buffer to spare (3 to 9 ms by
    // default), so that the regulator steps in for the clocks' drift alone.
    regulator_ = LeadRegulator(device_.target_samples(), 3 * device_.device_samples(), kLeadStep);
    lead_stats_.target = regulator_.target();
    // A little silence first, queued with the first chunk (the device
    // starts with it): the lead the device plays from.
    lead_silence_ = device_.target_samples();
    if (paced_) {
        // The machine's time stops every wake, and its waits end there.
        const uint64_t buffer_ns =
            uint64_t{device_.device_samples()} * 1000000000 / SoundMix::kSampleRate;
        wake_ticks_ = buffer_ns * machine_->tone_clock_hz() / 1000000000;
        machine_->time().set_shortest_sleep_ns(
            std::min<int64_t>(static_cast<int64_t>(buffer_ns), host::TimeBase::kMinSleepNs));
        waking_ = std::make_shared<bool>(true);
        schedule_wake();
    }
}

void SoundOutput::schedule_wake() {
    machine_->at_time(machine_->now() + wake_ticks_, [this, waking = waking_] {
        if (*waking) {
            schedule_wake();
        }
    });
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
        if (lead_silence_ != 0) {
            device_.queue(std::vector<float>(lead_silence_, 0.0f));
            lead_silence_ = 0;
        }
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
    lead_stats_.lead_sum += lead;
    if (lead_stats_.chunks++ != 0) {
        lead_stats_.longest_gap_ns =
            std::max(lead_stats_.longest_gap_ns, host::monotonic_ns() - last_chunk_ns_);
    }
    if (regulator_.after_dry_pulls(device_.dry_pulls())) {
        ++lead_stats_.dry_spells;
        lead_stats_.target = regulator_.target();
        tell_user("the sound ran dry; keeping " +
                  std::to_string(regulator_.target() * 1000 / SoundMix::kSampleRate) +
                  " ms ahead from now (--latency=MS sets it)");
    }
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
    last_chunk_ns_ = host::monotonic_ns();  // after any wait: the gap is the machine's own
}

void SoundOutput::finish() {
    if (machine_ == nullptr) {
        return;
    }
    machine_->set_time_sink(nullptr);
    machine_->set_beeper_sink(nullptr);
    if (waking_) {
        *waking_ = false;
        machine_->time().set_shortest_sleep_ns(host::TimeBase::kMinSleepNs);
    }
    if (paced_ && regulator_.running_ahead()) {
        machine_->set_clock_mode(host::ClockMode::kRealTime);
    }
    machine_->board().fm().set_write_sink(nullptr);
    rendered_ = std::max(rendered_, machine_->now());
    render(rendered_);
    vgm_.finish(rendered_);
    if (wav_.is_open() && !wav_.close()) {
        report_output_failure(wav_what_, wav_.error());
    }
    if (device_.is_open()) {
        device_.drain_and_close(std::chrono::milliseconds(500));
    }
    machine_ = nullptr;
}

}  // namespace front
