// The MIDI file: the events gathered by track in tone-clock ticks, turned
// into the file's ticks through the tempo map when the file is written; and
// the listener that gathers them from the engine's records after each tick
// of the playback timer and from the FM driver's notes and calls.
#include "front/sound/midi.h"

#include <algorithm>
#include <cmath>

#include "music/interp.h"
#include "music/timer.h"
#include "system/ports.h"

namespace front {

namespace {

// General MIDI programs (numbered from 0): Lead 1 (square) for the beeper
// and the SSG, both square waves; for the FM driver's built-in voices
// electric piano, tubular bells, brass section and synth bass, and a warm
// pad for the voices a file defines.
constexpr uint8_t kSquareLead = 80;
constexpr uint8_t kFmPrograms[4] = {4, 14, 61, 38};
constexpr uint8_t kFmOther = 89;
constexpr uint8_t kBeeperVelocity = 100;

// The part step's rule for a voice that holds the beeper: a note, but not
// the last tick of one that is neither legato nor of length 32.
bool sounds(const Part& p) {
    const bool in_gap = p.remaining == 1 && p.legato != 1 && p.length != 32;
    return p.note != NOTE_REST && !in_gap;
}

uint32_t linear(SysFar f) {
    return host::Memory::linear(f.seg, f.off);
}

// The format's deltas have at most 28 bits (some 77 hours at 120 beats a
// minute).
constexpr uint64_t kMaxDelta = 0x0FFFFFFF;

void put_vlq(std::string& out, uint64_t value) {
    uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 4);
    while (n > 1) {
        out += static_cast<char>(bytes[--n] | 0x80);
    }
    out += static_cast<char>(bytes[0]);
}

void put_be(std::string& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::string meta(uint8_t type, const std::string& text) {
    std::string out = {'\xFF', static_cast<char>(type)};
    put_vlq(out, text.size());
    return out + text;
}

uint8_t channel(size_t track) {
    return static_cast<uint8_t>(track < 9 ? track : track + 1);  // 10 (9 from 0) is the drums'
}

const char* const kNames[MidiSong::kTracks] = {
    "beeper voice 1", "beeper voice 2", "beeper voice 3", "beeper effects", "FM voice 1",
    "FM voice 2",     "FM voice 3",     "SSG voice 4",    "SSG voice 5",    "SSG voice 6"};

}  // namespace

MidiSong::MidiSong(uint32_t tone_clock_hz) : tone_clock_hz_(std::max<uint32_t>(tone_clock_hz, 1)) {
    tempo_.push_back({0, 500000});  // 120 beats a minute until the engine says otherwise
    add(0, 0, meta(0x03, "warbloom"));
    for (size_t t = 0; t < kTracks; ++t) {
        add(t + 1, 0, meta(0x03, kNames[t]));
        program(static_cast<Track>(t), 0, t >= kFm0 && t <= kFm2 ? kFmPrograms[0] : kSquareLead);
    }
}

void MidiSong::tempo(uint64_t tick, uint32_t us) {
    tick = std::max(tick, tempo_.back().tick);
    if (tempo_.back().us == us) {
        return;
    }
    if (tempo_.back().tick == tick) {
        tempo_.pop_back();
    }
    tempo_.push_back({tick, us});
}

void MidiSong::marker(uint64_t tick, const std::string& text) {
    add(0, tick, meta(0x06, text));
}

void MidiSong::program(Track track, uint64_t tick, uint8_t program) {
    add(track + 1, tick, {static_cast<char>(0xC0 | channel(track)), static_cast<char>(program)});
}

void MidiSong::note_on(Track track, uint64_t tick, uint8_t key, uint8_t velocity) {
    add(track + 1, tick,
        {static_cast<char>(0x90 | channel(track)), static_cast<char>(key),
         static_cast<char>(std::clamp<uint8_t>(velocity, 1, 127))});
}

void MidiSong::note_off(Track track, uint64_t tick, uint8_t key) {
    add(track + 1, tick,
        {static_cast<char>(0x80 | channel(track)), static_cast<char>(key), static_cast<char>(64)});
}

void MidiSong::add(size_t track, uint64_t tick, std::string data) {
    tracks_[track].push_back({tick, order_++, std::move(data)});
}

int MidiSong::key_of(double hz) {
    if (!(hz > 0)) {
        return -1;
    }
    const long key = std::lround(69 + 12 * std::log2(hz / 440.0));
    return key >= 0 && key <= 127 ? static_cast<int>(key) : -1;
}

uint64_t MidiSong::file_tick(uint64_t tick) const {
    // Each span of the map at its own tempo: file ticks = seconds x 10^6 /
    // (microseconds a quarter) x division.
    double at = 0;
    for (size_t i = 0; i < tempo_.size(); ++i) {
        const uint64_t from = tempo_[i].tick;
        if (from >= tick && i > 0) {
            break;
        }
        const uint64_t to = i + 1 < tempo_.size() ? std::min(tempo_[i + 1].tick, tick) : tick;
        if (to > from) {
            at += static_cast<double>(to - from) * 1e6 * kDivision /
                  (static_cast<double>(tempo_[i].us) * tone_clock_hz_);
        }
    }
    return static_cast<uint64_t>(std::llround(at));
}

// A delta of any length: the longest deltas the format has, each before an
// empty text event, then the rest.
void put_delta(std::string& out, uint64_t delta) {
    for (; delta > kMaxDelta; delta -= kMaxDelta) {
        put_vlq(out, kMaxDelta);
        out += "\xFF\x01";
        out += '\0';
    }
    put_vlq(out, delta);
}

std::string MidiSong::track_bytes(const std::vector<Event>& events, uint64_t end) const {
    std::vector<const Event*> sorted;
    sorted.reserve(events.size());
    for (const Event& e : events) {
        sorted.push_back(&e);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) {
        return a->tick != b->tick ? a->tick < b->tick : a->order < b->order;
    });
    std::string body;
    uint64_t last = 0;
    for (const Event* e : sorted) {
        const uint64_t at = file_tick(e->tick);
        put_delta(body, at - last);
        body += e->data;
        last = at;
    }
    put_delta(body, std::max(end, last) - last);
    body += "\xFF\x2F";
    body += '\0';
    std::string out = "MTrk";
    put_be(out, static_cast<uint32_t>(body.size()), 4);
    return out + body;
}

std::string MidiSong::bytes(uint64_t end_tick) const {
    std::string out = "MThd";
    put_be(out, 6, 4);
    put_be(out, 1, 2);  // format 1: tracks played together
    put_be(out, kTracks + 1, 2);
    put_be(out, kDivision, 2);
    // The tempo map goes into the first track with the markers.
    std::vector<Event> first = tracks_[0];
    for (const TempoChange& t : tempo_) {
        std::string data = "\xFF\x51\x03";
        put_be(data, t.us, 3);
        first.push_back({t.tick, 0, data});
    }
    const uint64_t end = file_tick(end_tick);
    out += track_bytes(first, end);
    for (size_t t = 1; t <= kTracks; ++t) {
        out += track_bytes(tracks_[t], end);
    }
    return out;
}

MidiOutput::~MidiOutput() {
    finish();
}

bool MidiOutput::start(host::Machine& machine, host::FmDriver* fm, const std::string& path,
                       std::string& error) {
    if (!file_.open(path, "the MIDI file", error)) {
        return false;
    }
    machine_ = &machine;
    fm_ = fm;
    song_.emplace(machine.tone_clock_hz());
    for (Seen& seen : seen_) {
        seen.part.note = NOTE_REST;
    }
    const bool pc98 = host::is_pc98(machine.kind());
    timer_vector_ = pc98 ? VEC_PC98_TIMER : VEC_AT_RTC;
    // Counter 0 counts the tone clock on the PC-9801; the real-time clock's
    // periodic interrupt comes 8,192 times a second on the PC/AT.
    engine_clock_hz_ = pc98 ? machine.tone_clock_hz() : 8192;
    machine.cpu().set_delivery_hook([this](uint8_t vector) {
        if (vector == timer_vector_) {
            engine_tick();
        }
    });
    if (fm != nullptr) {
        fm->set_note_sink([this](const host::FmNoteEvent& e) { fm_note(e); });
        fm->set_call_hook([this](const host::FmDriver::Call& call) {
            if (call.function == 2) {  // play song AL
                piece(call.time, static_cast<uint8_t>(call.in.ax));
            }
        });
    }
    return true;
}

void MidiOutput::key(MidiSong::Track track, uint64_t tick, int key, uint8_t velocity) {
    if (sounding_[track] == key) {
        return;
    }
    if (sounding_[track] >= 0) {
        song_->note_off(track, tick, static_cast<uint8_t>(sounding_[track]));
    }
    sounding_[track] = key;
    if (key >= 0) {
        song_->note_on(track, tick, static_cast<uint8_t>(key), velocity);
    }
}

void MidiOutput::piece(uint64_t tick, int n) {
    if (n != piece_) {
        piece_ = n;
        song_->marker(tick, "piece " + std::to_string(n));
    }
}

void MidiOutput::engine_tick() {
    if (rtc_skip != 0) {
        return;  // a clock interrupt of the PC/AT that made no engine tick
    }
    const MusicEngine& e = music_engine;
    const uint64_t now = machine_->now();
    if (e.timer_period != 0 && e.timer_period != timer_period_) {
        timer_period_ = e.timer_period;
        // A quarter note (length 4) is its part ticks of three part steps
        // each, every part step MUSIC_STEP_TICKS engine ticks of the period.
        const double quarter_ticks =
            static_cast<double>(music_duration(4) * int{PART_COUNT} * int{MUSIC_STEP_TICKS});
        song_->tempo(now, static_cast<uint32_t>(
                              std::lround(quarter_ticks * timer_period_ * 1e6 / engine_clock_hz_)));
    }
    if (e.playing == 1 && e.selected_song != 0) {
        piece(now, e.selected_song);
    } else if (e.effect_playing == 1 && e.current_effect != 0) {
        piece(now, e.current_effect);
    }

    // The voices. A part step (at tick_count 0) sounds the voice it handles
    // as the tick before left it, then reads on; an event the voice did not
    // read at its own step is the engine started again by the program: what
    // sounded stopped with it.
    const bool step = e.tick_count == 0 && e.playing == 1;
    const int stepped = step ? (e.current_part + PART_COUNT - 1) % PART_COUNT : -1;
    for (int k = 0; k < PART_COUNT; ++k) {
        const auto track = static_cast<MidiSong::Track>(MidiSong::kBeeper0 + k);
        const Part& part = e.parts[k];
        Seen& seen = seen_[k];
        if (k == stepped) {
            int want = -1;
            if (sounds(seen.part)) {
                want = MidiSong::key_of(2457600.0 /
                                        std::max<uint16_t>(music_tone_value(&seen.part), 1));
            }
            if (seen.fresh) {
                key(track, now, -1, 0);
                seen.fresh = false;
            }
            key(track, now, want, kBeeperVelocity);
        }
        const bool changed = linear(part.read_pos) != linear(seen.part.read_pos) ||
                             (part.remaining > seen.part.remaining && seen.part.remaining != 0);
        if (changed) {
            seen.fresh = true;
            if (k != stepped) {
                key(track, now, -1, 0);
            }
        }
        if (e.playing != 1) {
            key(track, now, -1, 0);
        }
        seen.part = part;
    }

    // The effect: the nearest key to the frequency it sounds, a new note
    // where that key changes or the effect starts again.
    if (e.effect_playing == 1 && e.current_effect >= 1 && e.current_effect <= EFFECT_MAX) {
        const Effect& fx = e.effects[e.current_effect - 1];
        const uint32_t pos = linear(fx.read_pos);
        if (pos != effect_pos_) {
            if (pos < effect_pos_) {
                key(MidiSong::kEffects, now, -1, 0);
            }
            effect_pos_ = pos;
            if (pos > linear(fx.buffer)) {
                const uint16_t hz = machine_->memory().peekw(
                    fx.read_pos.seg, static_cast<uint16_t>(fx.read_pos.off - 2));
                key(MidiSong::kEffects, now, MidiSong::key_of(hz), kBeeperVelocity);
            }
        }
    } else {
        key(MidiSong::kEffects, now, -1, 0);
        effect_pos_ = 0;
    }
}

void MidiOutput::fm_note(const host::FmNoteEvent& e) {
    if (e.voice >= host::FmDriver::kVoices) {
        return;
    }
    const bool fm = e.voice < host::FmDriver::kFmVoices;
    const auto track =
        static_cast<MidiSong::Track>(fm ? MidiSong::kFm0 + e.voice : MidiSong::kSsg0 + e.voice - 3);
    if (e.kind != host::FmNoteEvent::kKeyOn) {
        key(track, e.tick, -1, 0);
        return;
    }
    if (fm && instrument_[e.voice] != e.instrument) {
        instrument_[e.voice] = e.instrument;
        song_->program(track, e.tick, e.instrument < 4 ? kFmPrograms[e.instrument] : kFmOther);
    }
    key(track, e.tick, -1, 0);  // every key on is a note of its own
    key(track, e.tick, MidiSong::key_of(e.hz),
        static_cast<uint8_t>(8 * std::min<int>(e.volume, 15) + 7));
}

bool MidiOutput::finish() {
    if (machine_ == nullptr) {
        return true;
    }
    machine_->cpu().set_delivery_hook(nullptr);
    if (fm_ != nullptr) {
        fm_->set_note_sink(nullptr);
        fm_->set_call_hook(nullptr);
    }
    const uint64_t end = machine_->now();
    for (int t = 0; t < MidiSong::kTracks; ++t) {
        key(static_cast<MidiSong::Track>(t), end, -1, 0);
    }
    for (char c : song_->bytes(end)) {
        file_.put(static_cast<uint8_t>(c));
    }
    machine_ = nullptr;
    fm_ = nullptr;
    song_.reset();
    return file_.close();
}

}  // namespace front
