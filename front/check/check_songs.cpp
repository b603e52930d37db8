// The checker's reader of BGM song files. It follows the song loader byte by
// byte to know where in the file each stored character came from, and what
// the loader dropped; compares what it kept with the part texts the
// program's loader stored; follows the part interpreter over each part text
// to find the characters it skips, and checks that its events end where the
// program's interpreter ends them; and plays every song on the engine, part
// step by part step, for its length and its tempos.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "front/check/check_kinds.h"
#include "music/control.h"
#include "music/engine.h"
#include "music/interp.h"
#include "music/loader.h"
#include "music/timer.h"
#include "system/sysops.h"

namespace front {
namespace {

// One song as the loader reads it: where each stored character came from.
struct SongSource {
    size_t start = 0;               // offset of the song's first byte
    size_t end = 0;                 // offset of its '*' or of the end of the bytes read
    std::vector<size_t> stored[3];  // file offsets of the characters stored per part
    std::string title;
};

bool is_note_letter(uint8_t b) {
    return (b >= 'A' && b <= 'G') || (b >= 'a' && b <= 'g');
}

uint8_t upper(uint8_t b) {
    return b >= 'a' && b <= 'z' ? uint8_t(b - ('a' - 'A')) : b;
}

// The loader's reading of the file, song by song, with its findings.
std::vector<SongSource> read_songs(CheckContext& c) {
    const uint16_t buffer_size = ENGINE_BUFFER_SIZE;
    const size_t read_size = std::min<uint64_t>(c.size, uint16_t(3u * buffer_size));
    if (c.size > read_size) {
        c.find(read_size, Finding::kDropped,
               "the loader reads the first " + std::to_string(read_size) +
                   " bytes: the rest of the file is not read");
    }
    std::string b = c.bytes.substr(0, read_size);
    b.push_back(char(END_MARK));
    std::vector<SongSource> songs;
    size_t pos = 0;
    uint16_t fill = 0;
    for (;;) {
        SongSource s;
        s.start = pos;
        uint16_t count[3] = {0, 0, 0};
        bool dropped[3] = {false, false, false};
        int part = 0;
        bool at_end = false;
        bool title_seen = false;
        while (!at_end) {
            const size_t at = pos;
            const uint8_t byte = uint8_t(b[pos++]);
            if (byte == END_MARK) {
                at_end = true;
                if (at < read_size && c.has_text_from(at + 1)) {
                    c.find(at, Finding::kDropped,
                           "a byte FF ends the file here: the rest is not read");
                }
                break;
            }
            if (byte == '*') {
                break;
            }
            if (byte == ';' || byte == '#') {
                if (byte == '#' && at > 0 && is_note_letter(uint8_t(b[at - 1]))) {
                    c.find(at, Finding::kHashComment,
                           "'#' starts a comment in a song file: write '+' for a sharp");
                }
                for (;;) {
                    const uint8_t x = uint8_t(b[pos++]);
                    if (x == END_MARK) {
                        at_end = true;
                        break;
                    }
                    if (x == '\n') {
                        break;
                    }
                }
                continue;
            }
            if (byte == '"') {
                std::string title;
                bool closed = false;
                for (;;) {
                    const uint8_t x = uint8_t(b[pos++]);
                    if (x == END_MARK) {
                        at_end = true;
                        break;
                    }
                    if (x == '"') {
                        closed = true;
                        break;
                    }
                    if (x == '\n') {
                        break;
                    }
                    title.push_back(char(x));
                }
                if (!closed && !at_end) {
                    c.find(at, Finding::kIgnored,
                           "a title without its closing '\"' runs to the end of the line, "
                           "and the next line goes on in the same part");
                }
                if (!title_seen) {
                    s.title = title;
                    title_seen = true;
                }
                continue;
            }
            switch (byte) {
                case '\n':
                    part = 0;
                    break;
                case ',':
                case ':':
                    if (part < 2) {
                        ++part;
                    } else {
                        c.find(at, Finding::kExtraPiece,
                               "a fourth piece on a line: its text joins part 2");
                    }
                    break;
                case ' ':
                case '\t':
                    break;
                default:
                    if (uint16_t(fill + count[part]) < buffer_size) {
                        s.stored[part].push_back(at);
                        ++count[part];
                    } else if (!dropped[part]) {
                        dropped[part] = true;
                        c.find(at, Finding::kDropped,
                               "part " + std::to_string(part) +
                                   ": the text from here on does not fit in its part buffer (" +
                                   std::to_string(buffer_size) + " bytes for all songs)");
                    }
                    break;
            }
        }
        s.end = pos - 1;
        songs.push_back(s);
        const uint16_t longest = std::max({count[0], count[1], count[2]});
        if (songs.size() > SONG_MAX) {
            c.find(c.first_text_from(s.start), Finding::kTooMany,
                   "song " + std::to_string(songs.size()) +
                       ": songs past the sixteenth (a '*' after the last song begins one more)");
            break;
        }
        if (uint16_t(fill + longest) == buffer_size) {
            break;  // the program's overflow: its message says so
        }
        fill = uint16_t(fill + longest + 1);
        if (at_end) {
            break;
        }
    }
    return songs;
}

// A part text as the interpreter reads it, up to its zero byte, with the
// file offset of each character.
struct PartText {
    std::vector<uint8_t> text;  // then a zero
    std::vector<size_t> from;
};

struct Reading {
    std::vector<size_t> event_ends;  // text index after each note or rest
    std::vector<size_t> ignored;     // text indexes of skipped characters
};

// The part interpreter's reading of one part text, with its findings.
Reading interpret(CheckContext& c, const PartText& t) {
    Reading r;
    size_t i = 0;
    auto at = [&](size_t k) -> uint8_t { return k < t.text.size() ? t.text[k] : 0; };
    auto number = [&](bool& any) {
        uint16_t v = 0;
        any = false;
        while (at(i) >= '0' && at(i) <= '9') {
            v = uint16_t(v * 10u + uint16_t(at(i) - '0'));
            ++i;
            any = true;
        }
        return int16_t(v);
    };
    auto line_end_cr = [&](size_t k) {
        const size_t off = t.from[k];
        return t.text[k] == '\r' && off + 1 < c.bytes.size() && c.bytes[off + 1] == '\n';
    };
    while (at(i) != 0) {
        const size_t start = i;
        const uint8_t b = at(i++);
        bool any = false;
        switch (b) {
            case 'O':
                if (at(i) >= '1' && at(i) <= '8') {
                    ++i;
                }
                break;
            case '<':
            case '>':
                break;
            case 'L': {
                const int16_t n = number(any);
                if (n < 1 || n > 32) {
                    c.find(t.from[start], Finding::kNumber,
                           any ? "L" + std::to_string(uint16_t(n)) +
                                     ": a default length is from 1 to 32; this one changes nothing"
                               : "L without a number changes nothing");
                }
                break;
            }
            case 'T': {
                const int16_t n = number(any);
                if (n < TEMPO_MIN || n > TEMPO_MAX) {
                    c.find(t.from[start], Finding::kTempo,
                           "T" + (any ? std::to_string(uint16_t(n)) : std::string()) +
                               ": a tempo outside 30-240 changes nothing");
                }
                break;
            }
            case 'N':
                if (at(i) == '1') {
                    ++i;  // legato: the interpreter skips the '1' after reading it
                }
                break;
            case 'A':
            case 'B':
            case 'C':
            case 'D':
            case 'E':
            case 'F':
            case 'G':
            case 'R':
                if (b != 'R') {
                    if (at(i) == '+' || at(i) == '#') {
                        ++i;
                    }
                    if (at(i) == '-') {
                        ++i;
                    }
                }
                {
                    const size_t digits = i;
                    const int16_t n = number(any);
                    if (any && (n < 1 || n > 32)) {
                        c.find(t.from[digits], Finding::kNumber,
                               "length " + std::to_string(uint16_t(n)) +
                                   " is outside 1-32: the default length is taken");
                    }
                }
                if (at(i) == '.') {
                    ++i;
                }
                r.event_ends.push_back(i);
                break;
            default:
                if (!line_end_cr(start)) {
                    r.ignored.push_back(start);
                }
                break;
        }
    }
    // Runs of skipped characters on one line, one finding each.
    for (size_t k = 0; k < r.ignored.size();) {
        size_t e = k + 1;
        std::string shown = shown_byte(t.text[r.ignored[k]]);
        while (e < r.ignored.size() && r.ignored[e] == r.ignored[e - 1] + 1 &&
               c.bytes.find('\n', t.from[r.ignored[e - 1]]) >= t.from[r.ignored[e]]) {
            shown += shown_byte(t.text[r.ignored[e]]);
            ++e;
        }
        c.find(t.from[r.ignored[k]], Finding::kIgnored,
               "ignored by the interpreter: '" + shown + "'");
        k = e;
    }
    return r;
}

// The note as the file would write it: octave, letter, sharp and flat.
std::string note_name(const Part& p) {
    const unsigned code = unsigned(p.note - 'A');
    std::string name = "O" + std::to_string(p.octave);
    name += char('A' + (code & 7));
    name += (code & 8) != 0 ? "+" : "";
    name += (code & 16) != 0 ? "-" : "";
    char hz[32];
    std::snprintf(hz, sizeof hz, " (%.0f Hz)", 2457600.0 / music_tone_value(&p));
    return name + hz;
}

// The tempo whose period the engine holds now.
int current_tempo() {
    const MusicEngine& e = music_engine;
    for (int t = TEMPO_MIN; t <= TEMPO_MAX; ++t) {
        if (e.tempo_dividend / uint32_t(t) == e.timer_period) {
            return t;
        }
    }
    return DEFAULT_TEMPO;
}

// Song n on the engine: its events per part against the reader's, its
// notes, and its length played part step by part step.
void measure(CheckContext& c, int n, const std::vector<Reading>& readings, PieceInfo& info) {
    MusicEngine& e = music_engine;
    music_select_song(int16_t(n));
    uint16_t low = 0, high = 0;  // tone values: the largest is the lowest note
    Part lowest{}, highest{};
    for (int k = 0; k < PART_COUNT; ++k) {
        Part p = e.parts[k];
        music_reset_part(&p);
        const uint16_t base = p.read_pos.off;
        size_t events = 0;
        while (music_next_event(&p) == 1) {
            const size_t end = size_t(uint16_t(p.read_pos.off - base));
            if (events >= readings[k].event_ends.size() || readings[k].event_ends[events] != end) {
                c.result.internal += "song " + std::to_string(n) + " part " + std::to_string(k) +
                                     ": event " + std::to_string(events + 1) +
                                     " ends elsewhere in the program\n";
                break;
            }
            ++events;
            if (p.note != NOTE_REST) {
                const uint16_t v = music_tone_value(&p);
                if (low == 0 || v > low) {
                    low = v;
                    lowest = p;
                }
                if (high == 0 || v < high) {
                    high = v;
                    highest = p;
                }
            }
        }
        if (events != readings[k].event_ends.size() && c.result.internal.empty()) {
            c.result.internal += "song " + std::to_string(n) + " part " + std::to_string(k) +
                                 ": the program reads " + std::to_string(events) + " events\n";
        }
        if (events > 0) {
            info.voices.push_back(k);
        }
    }
    if (low != 0) {
        info.lowest = note_name(lowest);
        info.highest = note_name(highest);
    }

    // Played as the timer plays it, without the timer: 20 engine ticks a
    // part step, each step at the tempo in force before it.
    music_select_song(int16_t(n));
    music_play();
    e.playing = 0;
    int tempo = current_tempo();
    info.tempo_low = info.tempo_high = tempo;
    for (;;) {
        info.ticks += MUSIC_STEP_TICKS;
        add_tick_seconds(MUSIC_STEP_TICKS, tempo, info.seconds);
        const int16_t end = music_part_step();
        tempo = current_tempo();
        info.tempo_low = std::min(info.tempo_low, tempo);
        info.tempo_high = std::max(info.tempo_high, tempo);
        if (end == 1) {
            break;
        }
    }
    music_stop();
}

}  // namespace

void check_songs(CheckContext& c) {
    std::vector<SongSource> songs = read_songs(c);
    const MusicEngine& e = music_engine;
    const size_t registered = c.loaded ? size_t(e.song_count) : 0;
    if (c.loaded && registered != songs.size()) {
        c.result.internal += "the program loads " + std::to_string(registered) +
                             " songs, the checker reads " + std::to_string(songs.size()) + "\n";
        return;
    }
    for (size_t n = 1; n <= songs.size(); ++n) {
        const SongSource& s = songs[n - 1];
        std::vector<Reading> readings;
        bool any_event = false;
        for (int k = 0; k < PART_COUNT; ++k) {
            PartText t;
            for (size_t off : s.stored[k]) {
                const uint8_t b = upper(uint8_t(c.bytes[off]));
                if (b == 0) {
                    if (t.from.size() + 1 < s.stored[k].size()) {
                        c.find(off, Finding::kDropped,
                               "a zero byte ends part " + std::to_string(k) +
                                   "'s text: the rest of the song's part is never played");
                    }
                    break;
                }
                t.text.push_back(b);
                t.from.push_back(off);
            }
            if (registered >= n) {
                // What the program's loader stored, character by character.
                const SysFar buf = e.parts[k].buffer;
                const uint16_t start = e.song_start[n - 1];
                for (size_t i = 0; i <= t.text.size(); ++i) {
                    const uint8_t kept = sys_peekb(buf.seg, uint16_t(buf.off + start + i));
                    if (kept != (i < t.text.size() ? t.text[i] : 0)) {
                        c.result.internal += "song " + std::to_string(n) + " part " +
                                             std::to_string(k) + ": the program keeps other text\n";
                        return;
                    }
                }
            }
            readings.push_back(interpret(c, t));
            any_event = any_event || !readings.back().event_ends.empty();
            if (readings.back().event_ends.empty() && !s.stored[k].empty()) {
                c.find(s.stored[k].front(), Finding::kEmptyVoice,
                       "song " + std::to_string(n) + ": part " + std::to_string(k) +
                           " holds no note or rest");
            }
        }
        if (!any_event && n <= SONG_MAX) {
            c.find(s.end < c.bytes.size() ? s.end : c.first_text_from(s.start),
                   Finding::kEmptyVoice,
                   "song " + std::to_string(n) + " holds no note or rest: it plays as a rest" +
                       (n == songs.size() && n > 1 ? " (after the last '*')" : ""));
        }
        if (registered >= n) {
            PieceInfo info;
            info.number = int(n);
            info.title = s.title;
            measure(c, int(n), readings, info);
            c.result.pieces.push_back(info);
        }
    }
}

}  // namespace front
