// The model's FM sound driver: the five functions of interrupt 50h, the
// song sequencer on machine-time events, and the chip's programming.
#include "system/host/fmdriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "system/ports.h"

namespace host {

namespace {

constexpr uint8_t kVector = 0x50;
constexpr size_t kMaxText = 0x10000;  // a GXP file is below 64 KiB

uint8_t ah(const SysRegs& r) {
    return static_cast<uint8_t>(r.ax >> 8);
}

// An operator's offset in a block of operator registers: operators 1, 3, 2
// and 4 lie at +0, +4, +8 and +12.
constexpr uint8_t kOperatorOffset[4] = {0, 8, 4, 12};

// The operators that reach the output (the carriers) in each connection,
// as bits 0-3 for operators 1-4.
constexpr uint8_t kCarriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};

// The SSG's I/O ports as the PC-9801's board has them: A an input, B an
// output (mixer bits 6 and 7).
constexpr uint8_t kSsgPorts = 0x80;
// Every tone and noise off.
constexpr uint8_t kSsgAllOff = 0x3F;

// The F-number and block of a note of `hz`: F-number = 72 x hz x 2^20 /
// master / 2^(block - 1) (the chip's 20-bit phase steps by F-number x
// 2^(block - 1) each sample of master / 72), the lowest block whose F-number
// fits 11 bits (the finest step); above the highest block's range, its
// highest F-number. A4 (440 Hz) is block 4, F-number 1040; C4 block 4, 618.
void fnum_block(double hz, uint16_t& fnum, uint8_t& block) {
    const double base = 72.0 * hz * 1048576.0 / Ym2203::kMasterClockHz * 2.0;  // block 0
    for (uint8_t b = 0; b < 8; ++b) {
        const long f = std::lround(base / static_cast<double>(1u << b));
        if (f < 2048) {
            fnum = static_cast<uint16_t>(std::max(f, 1L));
            block = b;
            return;
        }
    }
    fnum = 2047;
    block = 7;
}

// The SSG's tone period of a note: master / (64 x hz), 1 to 4095.
uint16_t ssg_period(double hz) {
    const long p = std::lround(Ym2203::kMasterClockHz / (64.0 * hz));
    return static_cast<uint16_t>(std::clamp(p, 1L, 4095L));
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
    // Loaded, a driver puts the board's chip in a silent state of its own.
    silence_chip();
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
            data_.reset();
            silence_chip();
            uint32_t at = Memory::linear(r.ds, r.dx);
            size_t size = std::min<size_t>(kMaxText, Memory::kSize - at);
            std::string text(reinterpret_cast<const char*>(m_.memory().at(at)), size);
            std::string why;
            data_ = parse_gxp_data(text, m_.tone_clock_hz(), &why);
            if (!data_ && message_sink_) {
                message_sink_("the FM driver refuses the GXP data: " + why);
            }
            done(data_.has_value(), data_.has_value() ? 1 : 0);
            return;
        }
        case 1:  // end the work with the data
            stop(false);
            data_.reset();
            silence_chip();
            done(true, 0);
            return;
        case 2: {  // play song AL
            int song = static_cast<uint8_t>(r.ax);
            if (!data_ || song < 1 || song > static_cast<int>(data_->songs.size())) {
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
            r.dx = static_cast<uint16_t>((r.dx & 0xFF00) | (data_ ? data_->songs.size() : 0));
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
        for (int v = 0; v < kVoices; ++v) {
            emit(FmNoteEvent::kSilence, v, nullptr);
        }
        release_fast();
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
    const GxpSong& song = data_->songs[static_cast<size_t>(song_ - 1)];
    uint64_t now = m_.now();
    for (;;) {
        for (int v = 0; v < kVoices; ++v) {
            VoicePos& p = pos_[v];
            const std::vector<GxpNote>& notes = song.voices[v];
            while (!p.done && p.next <= now) {
                if (p.index != SIZE_MAX && notes[p.index].hz > 0) {
                    key_off(v);
                    emit(FmNoteEvent::kKeyOff, v, &notes[p.index]);
                }
                p.index = p.index == SIZE_MAX ? 0 : p.index + 1;
                if (p.index >= notes.size()) {
                    p.done = true;
                    break;
                }
                p.next += notes[p.index].ticks;
                if (notes[p.index].hz > 0) {
                    key_on(v, notes[p.index]);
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
    const GxpSong& song = data_->songs[static_cast<size_t>(song_ - 1)];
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

// The chip

std::array<OpnRegister, 25> opn_voice_registers(uint8_t channel, const OpnVoice& voice,
                                                int carrier_drop) {
    std::array<OpnRegister, 25> out{};
    size_t n = 0;
    auto put = [&](int reg, int value) {
        out[n++] = OpnRegister{static_cast<uint8_t>(reg), static_cast<uint8_t>(value)};
    };
    for (int i = 0; i < 4; ++i) {
        const OpnOperator& o = voice.op[i];
        const int at = kOperatorOffset[i] + channel;
        int tl = o.tl;
        if ((kCarriers[voice.connection & 7] >> i & 1) != 0) {
            tl = std::min(127, tl + carrier_drop);
        }
        put(OPN_DT_MUL + at, o.dt << 4 | o.ml);
        put(OPN_TL + at, tl);
        put(OPN_KS_AR + at, o.ks << 6 | o.ar);
        put(OPN_DR + at, o.dr);
        put(OPN_SR + at, o.sr);
        put(OPN_SL_RR + at, o.sl << 4 | o.rr);
    }
    put(OPN_FB_CONNECTION + channel, voice.feedback << 3 | voice.connection);
    return out;
}

void FmDriver::chip(uint8_t reg, uint8_t value) {
    m_.board().port_out(FM_ADDRESS_PORT, reg);
    m_.board().port_out(FM_DATA_PORT, value);
}

// Every voice silent at once: the FM operators keyed off at full
// attenuation, the SSG's levels 0 and its tones and noise off.
void FmDriver::silence_chip() {
    for (uint8_t ch = 0; ch < kFmVoices; ++ch) {
        chip(OPN_KEY, ch);  // key off
        for (uint8_t op : kOperatorOffset) {
            chip(static_cast<uint8_t>(OPN_TL + op + ch), 0x7F);     // the least level
            chip(static_cast<uint8_t>(OPN_SL_RR + op + ch), 0xFF);  // the fastest release
        }
        loaded_[ch] = -1;
    }
    for (uint8_t ch = 0; ch < 3; ++ch) {
        chip(static_cast<uint8_t>(OPN_SSG_LEVEL + ch), 0);
    }
    mixer_ = kSsgPorts | kSsgAllOff;
    chip(OPN_SSG_MIXER, mixer_);
}

// A stop: every FM note released at the fastest rate (gone within about
// 10 ms) and the SSG silent.
void FmDriver::release_fast() {
    for (uint8_t ch = 0; ch < kFmVoices; ++ch) {
        for (uint8_t op : kOperatorOffset) {
            chip(static_cast<uint8_t>(OPN_SL_RR + op + ch), 0xFF);  // the fastest release
        }
        chip(OPN_KEY, ch);  // key off
        loaded_[ch] = -1;   // the voice's own release is to be written again
    }
    for (uint8_t ch = 0; ch < 3; ++ch) {
        chip(static_cast<uint8_t>(OPN_SSG_LEVEL + ch), 0);
    }
}

// Voice `instrument` into FM channel `channel`, its carriers lowered for
// `volume`.
void FmDriver::load_voice(int channel, uint8_t instrument, uint8_t volume) {
    const int key = instrument << 4 | volume;
    if (loaded_[channel] == key) {
        return;
    }
    loaded_[channel] = key;
    const auto drop = kTlPerVolumeStep * (15 - volume);
    for (const OpnRegister& r :
         opn_voice_registers(static_cast<uint8_t>(channel), data_->fm_voices[instrument], drop)) {
        chip(r.reg, r.value);
    }
}

void FmDriver::key_on(int voice, const GxpNote& note) {
    if (voice < kFmVoices) {
        load_voice(voice, note.instrument, note.volume);
        uint16_t fnum = 0;
        uint8_t block = 0;
        fnum_block(note.hz, fnum, block);
        const auto ch = static_cast<uint8_t>(voice);
        // The high part first: it takes effect with the low part.
        chip(static_cast<uint8_t>(OPN_BLOCK_FNUM_HIGH + ch),
             static_cast<uint8_t>(block << 3 | fnum >> 8));
        chip(static_cast<uint8_t>(OPN_FNUM_LOW + ch), static_cast<uint8_t>(fnum));
        chip(OPN_KEY, static_cast<uint8_t>(0xF0 | ch));  // all four operators on
        return;
    }
    const auto ch = static_cast<uint8_t>(voice - kFmVoices);
    const uint16_t period = ssg_period(note.hz);
    chip(static_cast<uint8_t>(2 * ch), static_cast<uint8_t>(period));
    chip(static_cast<uint8_t>(2 * ch + 1), static_cast<uint8_t>(period >> 8));
    // The mixer's bits are active low: tone on bit ch, noise on bit 3 + ch.
    auto mixer = static_cast<uint8_t>(mixer_ | (0x09u << ch));
    if ((note.mix & 1) != 0) {
        mixer = static_cast<uint8_t>(mixer & ~(0x01u << ch));
    }
    if ((note.mix & 2) != 0) {
        mixer = static_cast<uint8_t>(mixer & ~(0x08u << ch));
        chip(OPN_SSG_NOISE, static_cast<uint8_t>(note.noise & 0x1F));
    }
    if (mixer != mixer_) {
        mixer_ = mixer;
        chip(OPN_SSG_MIXER, mixer_);
    }
    chip(static_cast<uint8_t>(OPN_SSG_LEVEL + ch), static_cast<uint8_t>(note.volume & 0x0F));
}

void FmDriver::key_off(int voice) {
    if (voice < kFmVoices) {
        chip(OPN_KEY, static_cast<uint8_t>(voice));
        return;
    }
    chip(static_cast<uint8_t>(OPN_SSG_LEVEL + voice - kFmVoices), 0);
}

}  // namespace host
