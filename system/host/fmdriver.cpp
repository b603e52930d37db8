// The model's FM sound driver: the GXP reader, the five functions of
// interrupt 50h, and the song sequencer on machine-time events.
#include "system/host/fmdriver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace host {

namespace {

constexpr uint8_t kVector = 0x50;
constexpr size_t kMaxSongs = 255;     // the status reports the count in one byte
constexpr size_t kMaxText = 0x10000;  // a GXP file is below 64 KiB

uint8_t ah(const SysRegs& r) {
    return static_cast<uint8_t>(r.ax >> 8);
}

bool fail(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
    return false;
}

// Reads a decimal number at text[i]: false when there is none.
bool number(std::string_view text, size_t& i, int& out) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        return false;
    }
    out = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && out < 10000) {
        out = out * 10 + (text[i++] - '0');
    }
    return true;
}

// One voice's music macro language into its notes.
bool parse_voice(std::string_view text, uint32_t clock_hz, std::vector<GxpNote>& out,
                 std::string* why) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int octave = 4, length = 4, tempo = 120, volume = 12, instrument = 0;
    size_t i = 0;
    auto ranged = [&](int lo, int hi, int& into, char command) {
        int v = 0;
        if (!number(text, i, v) || v < lo || v > hi) {
            return fail(why, std::string("'") + command + "' needs a number from " +
                                 std::to_string(lo) + " to " + std::to_string(hi));
        }
        into = v;
        return true;
    };
    while (i < text.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
        if (c == ' ' || c == '\t') {
            continue;
        }
        if ((c >= 'A' && c <= 'G') || c == 'R') {
            int semitone = c == 'R' ? 0 : kSemitone[c - 'A'];
            while (c != 'R' && i < text.size() &&
                   (text[i] == '+' || text[i] == '#' || text[i] == '-')) {
                semitone += text[i++] == '-' ? -1 : 1;
            }
            int len = length;
            size_t at = i;
            if (number(text, i, len) && (len < 1 || len > 64)) {
                i = at;
                return fail(why, "a length is from 1 to 64");
            }
            bool dot = i < text.size() && text[i] == '.';
            if (dot) {
                ++i;
            }
            uint64_t ticks =
                uint64_t{clock_hz} * 240 * (dot ? 3 : 2) / (uint64_t(tempo) * uint64_t(len) * 2);
            double hz =
                c == 'R' ? 0.0 : 440.0 * std::pow(2.0, (octave * 12 + semitone - 57) / 12.0);
            out.push_back(GxpNote{hz, std::max<uint64_t>(ticks, 1),
                                  static_cast<uint8_t>(instrument), static_cast<uint8_t>(volume)});
            continue;
        }
        bool ok = true;
        switch (c) {
            case 'O':
                ok = ranged(1, 8, octave, c);
                break;
            case '<':
                octave = std::max(1, octave - 1);
                break;
            case '>':
                octave = std::min(8, octave + 1);
                break;
            case 'L':
                ok = ranged(1, 64, length, c);
                break;
            case 'T':
                ok = ranged(30, 240, tempo, c);
                break;
            case 'V':
                ok = ranged(0, 15, volume, c);
                break;
            case '@':
                ok = ranged(0, 3, instrument, c);
                break;
            default:
                return fail(why, std::string("unknown command '") + c + "'");
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

std::optional<std::vector<GxpSong>> parse_gxp(std::string_view text, uint32_t clock_hz,
                                              std::string* why) {
    size_t eol = text.find('\n');
    if (eol == std::string_view::npos || trim(text.substr(0, eol)) != "GXP1" ||
        !text.starts_with("GXP1")) {
        fail(why, "the first line is not GXP1");
        return std::nullopt;
    }
    std::vector<GxpSong> songs;
    std::string voice_text[3];
    auto end_song = [&]() {
        GxpSong song;
        bool any = false;
        for (int v = 0; v < 3; ++v) {
            if (!parse_voice(voice_text[v], clock_hz, song.voices[v], why)) {
                return false;
            }
            uint64_t sum = 0;
            for (const GxpNote& n : song.voices[v]) {
                sum += n.ticks;
            }
            song.length = std::max(song.length, sum);
            any = any || !song.voices[v].empty();
            voice_text[v].clear();
        }
        if (any) {
            songs.push_back(std::move(song));
        }
        return true;
    };
    size_t pos = eol + 1;
    for (;;) {
        if (pos >= text.size()) {
            fail(why, "no END line");
            return std::nullopt;
        }
        size_t next = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        if (line.find('\0') != std::string_view::npos ||
            line.find('\x1a') != std::string_view::npos) {
            fail(why, "no END line before the end of the text");
            return std::nullopt;
        }
        line = trim(line.substr(0, line.find(';')));
        if (line == "END" || line == "end") {
            break;
        }
        int voice = 0;
        size_t start = 0;
        for (size_t k = 0; k <= line.size(); ++k) {
            if (k < line.size() && line[k] != ',' && line[k] != '*') {
                continue;
            }
            voice_text[voice] += std::string(line.substr(start, k - start)) + " ";
            start = k + 1;
            if (k == line.size()) {
                break;
            }
            if (line[k] == ',') {
                if (++voice == 3) {
                    fail(why, "more than three voices on a line");
                    return std::nullopt;
                }
            } else {
                voice = 0;
                if (!end_song()) {
                    return std::nullopt;
                }
            }
        }
        if (next == std::string_view::npos) {
            fail(why, "no END line");
            return std::nullopt;
        }
        pos = next + 1;
    }
    if (!end_song()) {
        return std::nullopt;
    }
    if (songs.size() > kMaxSongs) {
        fail(why, "more than 255 songs");
        return std::nullopt;
    }
    return songs;
}

FmDriver::FmDriver(Machine& machine) : m_(machine) {
    SysFar entry{0x0000, kSegment};
    m_.bind_routine(entry, [this](SysRegs& r) { service(r); });
    // The entry jumps over the signature, as a resident driver's does.
    m_.memory().pokeb(kSegment, 0, 0xEB);
    m_.memory().pokeb(kSegment, 1, 0x05);
    for (int i = 0; i < 5; ++i) {
        m_.memory().pokeb(kSegment, static_cast<uint16_t>(2 + i),
                          static_cast<uint8_t>(kSignature[i]));
    }
    m_.set_vector(kVector, entry);
}

void FmDriver::service(SysRegs& r) {
    Call call{m_.now(), ah(r), r};
    calls_.push_back(call);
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
            songs_ = parse_gxp(text, m_.tone_clock_hz());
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
