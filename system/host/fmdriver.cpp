// The model's FM sound driver: the five functions of interrupt 50h, and the
// song sequencer on machine-time events.
#include "system/host/fmdriver.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

constexpr uint8_t kVector = 0x50;
constexpr size_t kMaxText = 0x10000;  // a GXP file is below 64 KiB

uint8_t ah(const SysRegs& r) {
    return static_cast<uint8_t>(r.ax >> 8);
}

}  // namespace

FmDriver::FmDriver(Machine& machine) : m_(machine) {
    SysFar entry{0x0000, kSegment};
    m_.cpu().bind_routine(entry, [this](SysRegs& r) { service(r); });
    // The entry jumps over the signature, as a resident driver's does.
    m_.memory().pokeb(kSegment, 0, 0xEB);
    m_.memory().pokeb(kSegment, 1, 0x05);
    for (int i = 0; i < 5; ++i) {
        m_.memory().pokeb(kSegment, static_cast<uint16_t>(2 + i),
                          static_cast<uint8_t>(kSignature[i]));
    }
    m_.cpu().set_vector(kVector, entry);
}

void FmDriver::service(SysRegs& r) {
    Call call{m_.now(), ah(r), r};
    if (Recorder* recorder = m_.recorder()) {
        recorder->fm_calls.push_back(call);
    }
    if (hook_) {
        hook_(call);
    }
    auto done = [&r](bool ok, uint8_t al) {
        r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | al);
        r.flags = static_cast<uint16_t>(ok ? (r.flags & ~FLAG_CARRY) : (r.flags | FLAG_CARRY));
    };
    switch (ah(r)) {
        case 0: {  // take the data at DS:DX
            stop(false);
            songs_.reset();
            uint32_t at = Memory::linear(r.ds, r.dx);
            size_t size = std::min<size_t>(kMaxText, Memory::kSize - at);
            std::string text(reinterpret_cast<const char*>(m_.memory().at(at)), size);
            std::string why;
            songs_ = parse_gxp(text, m_.tone_clock_hz(), &why);
            if (!songs_ && message_sink_) {
                message_sink_("the FM driver refuses the GXP data: " + why);
            }
            done(songs_.has_value(), songs_.has_value() ? 1 : 0);
            return;
        }
        case 1:  // end the work with the data
            stop(false);
            songs_.reset();
            done(true, 0);
            return;
        case 2: {  // play song AL
            int song = static_cast<uint8_t>(r.ax);
            if (!songs_ || song < 1 || song > static_cast<int>(songs_->size())) {
                done(false, 0);
                return;
            }
            play(song);
            done(true, 1);
            return;
        }
        case 3:  // stop
            if (song_ != 0) {
                stop(true);
            }
            done(true, 0);
            return;
        case 4:  // status: AL sounding, DL the song count
            r.ax = sounding_ ? 0x0001 : 0x0000;
            r.dx = static_cast<uint16_t>((r.dx & 0xFF00) | (songs_ ? songs_->size() : 0));
            r.flags &= static_cast<uint16_t>(~FLAG_CARRY);
            return;
        default:
            done(false, 0);
            return;
    }
}

void FmDriver::emit(FmNoteEvent::Kind kind, int voice, const GxpNote* note) {
    if (!sink_) {
        return;
    }
    FmNoteEvent e{m_.now(), static_cast<uint8_t>(voice), kind, 0.0, 0, 0};
    if (note != nullptr) {
        e.hz = note->hz;
        e.instrument = note->instrument;
        e.volume = note->volume;
    }
    sink_(e);
}

void FmDriver::play(int song) {
    stop(false);
    ++generation_;
    song_ = song;
    sounding_ = true;
    song_start_ = m_.now();
    for (VoicePos& p : pos_) {
        p = VoicePos{SIZE_MAX, song_start_, false};
    }
    step();
}

void FmDriver::stop(bool fade) {
    ++generation_;
    if (song_ != 0 || sounding_) {
        for (int v = 0; v < 3; ++v) {
            emit(FmNoteEvent::kSilence, v, nullptr);
        }
    }
    song_ = 0;
    if (!fade) {
        sounding_ = false;
        return;
    }
    uint64_t g = generation_;
    auto fade_ticks = static_cast<uint64_t>(kStopFadeSeconds * m_.tone_clock_hz());
    m_.at_time(m_.now() + fade_ticks, [this, g] {
        if (g == generation_) {
            sounding_ = false;
        }
    });
}

void FmDriver::step() {
    if (song_ == 0) {
        return;
    }
    const GxpSong& song = (*songs_)[static_cast<size_t>(song_ - 1)];
    uint64_t now = m_.now();
    for (;;) {
        for (int v = 0; v < 3; ++v) {
            VoicePos& p = pos_[v];
            const std::vector<GxpNote>& notes = song.voices[v];
            while (!p.done && p.next <= now) {
                if (p.index != SIZE_MAX && notes[p.index].hz > 0) {
                    emit(FmNoteEvent::kKeyOff, v, &notes[p.index]);
                }
                p.index = p.index == SIZE_MAX ? 0 : p.index + 1;
                if (p.index >= notes.size()) {
                    p.done = true;
                    break;
                }
                p.next += notes[p.index].ticks;
                if (notes[p.index].hz > 0) {
                    emit(FmNoteEvent::kKeyOn, v, &notes[p.index]);
                }
            }
        }
        if (now < song_start_ + song.length) {
            break;
        }
        // The song's end: it starts again.
        song_start_ += song.length;
        for (VoicePos& p : pos_) {
            p = VoicePos{SIZE_MAX, song_start_, false};
        }
    }
    schedule();
}

void FmDriver::schedule() {
    const GxpSong& song = (*songs_)[static_cast<size_t>(song_ - 1)];
    uint64_t t = song_start_ + song.length;
    for (const VoicePos& p : pos_) {
        if (!p.done) {
            t = std::min(t, p.next);
        }
    }
    uint64_t g = generation_;
    m_.at_time(t, [this, g] {
        if (g == generation_) {
            step();
        }
    });
}

}  // namespace host
