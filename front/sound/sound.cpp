// The speaker and the FM voices through their syntheses, to the sound device
// or a WAV file.
#include "front/sound/sound.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
    keeper_ = LeadKeeper(device_.target_samples(), kLeadStep);
    lead_stats_.target = keeper_.lead();
    if (!paced_) {
        lead_silence_ = device_.target_samples();  // queued with the first chunk
        return;
    }
    // The lead in silence, less the sound up to now still to be rendered:
    // the device starts with it, and its clock with the device. From here
    // the machine's time follows that clock, so what is queued and what the
    // device's buffer has still to play add up to the lead whenever the
    // machine has rendered. A little more (kLeadSpare) keeps the rounding
    // of its time to its ticks from leaving a pull a sample short.
    const uint64_t pending =
        samples_before(machine_->now(), machine_->tone_clock_hz(), SoundMix::kSampleRate) -
        mix_->samples_rendered();
    const size_t silence = keeper_.lead() + kLeadSpare;
    device_.queue(std::vector<float>(silence - std::min<size_t>(silence, pending), 0.0f));
    machine_->time().set_wall_clock({&SoundOutput::device_clock, this});
    clock_set_ = true;
    set_wake_grid();
}

int64_t SoundOutput::device_clock(void* sound) {
    return static_cast<SoundOutput*>(sound)->device_.clock_ns();
}

// The machine renders a buffer's sound (the time from one wake to the next)
// ahead of each pull by what the lead holds beyond that buffer: whatever of
// that the host takes to wake and render, the pull finds the buffer queued.
void SoundOutput::set_wake_grid() {
    const auto ns = [](size_t samples) {
        return static_cast<int64_t>(samples) * 1000000000 / SoundMix::kSampleRate;
    };
    const int64_t buffer_ns = ns(device_.device_samples());
    machine_->time().set_wake_grid(device_.next_pull_ns() - (ns(keeper_.lead()) - buffer_ns),
                                   buffer_ns, host::Hook{&SoundOutput::woke, this});
}

// A wake: the sound up to here, whatever is left of a chunk, so that the
// device finds its whole buffer queued.
void SoundOutput::woke(void* sound) {
    auto* s = static_cast<SoundOutput*>(sound);
    const uint64_t now = s->machine_->now();
    if (now > s->rendered_) {
        s->rendered_ = now;
        s->render(now);
        s->machine_->set_time_sink_from(now + s->chunk_ticks_);
    }
    s->keep_lead();
}

// The lead, kept whatever came between. Sound made ahead of it (the
// machine ran in fast mode, as it does until the program first waits, after
// the device had opened; or on the host's clock while the device stood)
// would stay in the queue for good, the sound that much later: the machine
// waits while the device plays it down. Sound short of it needs nothing:
// the device's clock stands while its queue is short.
void SoundOutput::keep_lead() {
    const SdlAudioSink::Lead now = device_.lead_now();
    if (now.overdue) {
        return;  // the device is late for its next buffer: what it has not taken is no surplus
    }
    // A machine behind the clock (a wake come late) has that much still to render.
    const int64_t lag_ns = std::max<int64_t>(machine_->time().lag_ns(), 0);
    const size_t surplus = keeper_.surplus(
        now.queued,
        static_cast<size_t>((now.until_pull_ns + lag_ns) * SoundMix::kSampleRate / 1000000000),
        kLeadSpare);
    if (surplus > SoundMix::kSampleRate / 1000) {  // more than a millisecond
        ++lead_stats_.holds;
        machine_->time().hold_back(static_cast<int64_t>(surplus) * 1000000000 /
                                   SoundMix::kSampleRate);
    }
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
    const int64_t now = host::monotonic_ns();
    if (lead_stats_.chunks != 0 && now - last_chunk_ns_ > kStoppedNs) {
        settle_until_ns_ = now + kSettleNs;
    }
    if (now < settle_until_ns_) {
        // Stopped and continued: the device may have come for its buffers
        // before the machine could render them, which is no dry spell (the
        // next wake makes up the lead).
        keeper_.forget_dry_pulls(device_.dry_pulls());
    } else if (keeper_.after_dry_pulls(device_.dry_pulls())) {
        // The device's clock stood while the queue was short, so the lead
        // is back as the samples come; it is a step longer from now, and
        // the pulls fall elsewhere on the clock.
        ++lead_stats_.dry_spells;
        lead_stats_.target = keeper_.lead();
        device_.queue(std::vector<float>(keeper_.step(), 0.0f));
        tell_user("the sound ran dry; keeping " +
                  std::to_string(keeper_.lead() * 1000 / SoundMix::kSampleRate) +
                  " ms ahead from now (--latency=MS sets it)");
    }
    set_wake_grid();
    const size_t lead = device_.queued_samples();
    lead_stats_.highest = std::max(lead_stats_.highest, lead);
    lead_stats_.lead_sum += lead;
    if (lead_stats_.chunks++ != 0) {
        lead_stats_.longest_gap_ns = std::max(lead_stats_.longest_gap_ns, now - last_chunk_ns_);
    }
    last_chunk_ns_ = now;
}

void SoundOutput::finish() {
    if (machine_ == nullptr) {
        return;
    }
    machine_->set_time_sink(nullptr);
    machine_->set_beeper_sink(nullptr);
    if (clock_set_) {
        // The machine's time goes on with the wall clock from where it is.
        machine_->time().set_wake_grid(0, 0);
        machine_->time().set_wall_clock({});
        clock_set_ = false;
    }
    machine_->board().fm().set_write_sink(nullptr);
    // The last of the sound: the device may have played its queue out since
    // the program ended, which is no dry spell.
    paced_ = false;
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
