// The checker's reader of EFS effect files. It follows the effect loader
// byte by byte, with the file offset of every value, and finds what the
// loader skips or takes otherwise than an author would expect; compares
// the effects it read with those the program's loader stored; and plays
// every effect on the engine, effect step by effect step, for its length.
#include <algorithm>
#include <string>
#include <vector>

#include "front/check/check_kinds.h"
#include "music/effect.h"
#include "music/engine.h"
#include "music/loader.h"
#include "music/timer.h"
#include "music/tone.h"
#include "system/sysops.h"

namespace front {
namespace {

struct EffectSource {
    std::vector<uint16_t> values;  // the non-zero values, as the loader stores them
    size_t first = 0;              // offset of its first value
};

bool blank(uint8_t b) {
    return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == ',';
}

std::vector<EffectSource> read_effects(CheckContext& c) {
    const size_t size = c.size & 0xFFFF;  // the low word of the file's size
    if (c.size > size) {
        c.find(size, Finding::kDropped,
               "the loader reads the file's size modulo 65536 bytes: the rest is not read");
    }
    std::string b = c.bytes.substr(0, size);
    b.push_back(char(END_MARK));
    std::vector<EffectSource> effects;
    EffectSource open;
    bool has_open = false;
    size_t pos = 0;
    auto rest_has_text = [&](size_t from) { return c.has_text_from(from); };
    size_t ignored_start = std::string::npos;
    std::string ignored;
    auto flush_ignored = [&]() {
        if (!ignored.empty()) {
            c.find(ignored_start, Finding::kIgnored,
                   "ignored by the effect loader: '" + ignored + "'");
            ignored.clear();
        }
    };
    auto skip = [&](size_t at, uint8_t byte) {
        if (!ignored.empty() && (at != ignored_start + ignored.size() || byte == '\n')) {
            flush_ignored();
        }
        if (!blank(byte)) {
            if (ignored.empty()) {
                ignored_start = at;
            }
            ignored += shown_byte(byte);
        }
    };
    for (;;) {
        const size_t at = pos;
        const uint8_t byte = uint8_t(b[pos++]);
        if (byte == END_MARK) {
            if (at < size && rest_has_text(at + 1)) {
                c.find(at, Finding::kDropped, "a byte FF ends the file here: the rest is not read");
            }
            break;
        }
        if (byte == ';') {
            flush_ignored();
            while (pos < b.size() && uint8_t(b[pos]) != '\n' && uint8_t(b[pos]) != END_MARK) {
                ++pos;
            }
            if (uint8_t(b[pos]) == END_MARK) {
                break;
            }
            ++pos;
            continue;
        }
        if (byte < '0' || byte > '9') {
            skip(at, byte);
            continue;
        }
        flush_ignored();
        uint16_t value = uint16_t(byte - '0');
        uint64_t written = value;
        while (uint8_t(b[pos]) >= '0' && uint8_t(b[pos]) <= '9') {
            value = uint16_t(value * 10u + uint16_t(uint8_t(b[pos]) - '0'));
            written = std::min<uint64_t>(written * 10 + uint64_t(uint8_t(b[pos]) - '0'), 1u << 30);
            ++pos;
        }
        const size_t term_at = pos;
        const uint8_t term = uint8_t(b[pos++]);
        if (term == END_MARK) {
            if (term_at >= size) {
                c.find(at, Finding::kOpenEffect,
                       "the file ends right after this number: it is not read (end the line)");
            }
            break;
        }
        if (term == ';') {
            c.find(term_at, Finding::kSemicolon,
                   "';' right after a number ends the number: the comment after it is read "
                   "as values");
        } else if (!blank(term)) {
            c.find(term_at, Finding::kIgnored,
                   "ignored by the effect loader: '" + shown_byte(term) + "' after a number");
        }
        if (written != value) {
            c.find(at, Finding::kNumber,
                   std::to_string(written) + " is read as " + std::to_string(value) +
                       " (values are kept to 16 bits)");
        }
        if (!has_open) {
            open = EffectSource{};
            open.first = at;
            has_open = true;
        }
        bool ended = value == 0;
        if (!ended) {
            open.values.push_back(value);
            if (open.values.size() == EFFECT_MAX_VALUES) {
                ended = true;
                c.find(at, Finding::kDropped,
                       "effect " + std::to_string(effects.size() + 1) +
                           " ends at its 256th value: what follows begins the next effect");
            }
        }
        if (ended) {
            effects.push_back(open);
            has_open = false;
            if (effects.size() == EFFECT_MAX) {
                const size_t next = c.bytes.find_first_not_of(" \t\r\n,", pos);
                // Comments after the last effect are harmless.
                if (next != std::string::npos && next < size && c.bytes[next] != ';') {
                    c.find(next, Finding::kTooMany,
                           "effects past the sixteenth: the rest of the file is not read");
                }
                break;
            }
        }
    }
    flush_ignored();
    if (has_open) {
        c.find(
            open.first, Finding::kOpenEffect,
            "effect " + std::to_string(effects.size() + 1) + " has no closing 0: it is not loaded");
    }
    return effects;
}

// The engine tick, counted from the effect's start, of its j-th effect
// step: ticks 4, 8, 12 and 16 of every 20.
uint64_t effect_step_tick(uint64_t j) {
    return MUSIC_STEP_TICKS * ((j - 1) / 4) + EFFECT_STEP_TICKS * ((j - 1) % 4 + 1);
}

}  // namespace

void check_effects(CheckContext& c) {
    std::vector<EffectSource> effects = read_effects(c);
    if (!c.loaded) {
        return;
    }
    MusicEngine& e = music_engine;
    if (size_t(e.effect_count) != effects.size()) {
        c.result.internal += "the program loads " + std::to_string(e.effect_count) +
                             " effects, the checker reads " + std::to_string(effects.size()) + "\n";
        return;
    }
    for (size_t n = 1; n <= effects.size(); ++n) {
        const EffectSource& s = effects[n - 1];
        const SysFar buf = e.effects[n - 1].buffer;
        for (size_t i = 0; i <= s.values.size(); ++i) {
            const uint16_t kept = sys_peekw(buf.seg, uint16_t(buf.off + 2 * i));
            if (kept != (i < s.values.size() ? s.values[i] : 0)) {
                c.result.internal +=
                    "effect " + std::to_string(n) + ": the program keeps other values\n";
                return;
            }
        }
        PieceInfo info;
        info.number = int(n);
        info.values = int(s.values.size());
        // Played as the timer plays it, without the timer.
        music_start_effect(int16_t(n));
        e.effect_playing = 0;
        uint64_t steps = 1;
        while (music_effect_step() == 0) {
            ++steps;
        }
        music_tone_off();
        info.ticks = effect_step_tick(steps);
        add_tick_seconds(info.ticks, DEFAULT_TEMPO, info.seconds);
        info.tempo_low = info.tempo_high = DEFAULT_TEMPO;
        if (!s.values.empty()) {
            const auto [lo, hi] = std::minmax_element(s.values.begin(), s.values.end());
            info.lowest = std::to_string(*lo) + " Hz";
            info.highest = std::to_string(*hi) + " Hz";
        }
        c.result.pieces.push_back(info);
    }
}

}  // namespace front
