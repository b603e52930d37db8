// The GXP reader: the header line, lines of up to three voices, songs ended
// by '*', the END line; each voice's music macro language into notes.
#include "system/host/gxp.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace host {

namespace {

constexpr size_t kMaxSongs = 255;  // the driver's status reports the count in one byte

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

// One voice's music macro language into its notes. On a failure `where` is
// how far the reading got.
bool parse_voice(std::string_view text, uint32_t clock_hz, std::vector<GxpNote>& out,
                 std::string* why, size_t& where) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int octave = 4, length = 4, tempo = 120, volume = 12, instrument = 0;
    size_t& i = where;
    i = 0;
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

// Puts where the reader stopped before the reason it gave.
void at_line(std::string* why, size_t line) {
    if (why != nullptr) {
        *why = "line " + std::to_string(line) + ": " + *why;
    }
}

}  // namespace

std::optional<std::vector<GxpSong>> parse_gxp(std::string_view text, uint32_t clock_hz,
                                              std::string* why) {
    size_t eol = text.find('\n');
    if (eol == std::string_view::npos || trim(text.substr(0, eol)) != "GXP1" ||
        !text.starts_with("GXP1")) {
        fail(why, "the first line is not GXP1");
        at_line(why, 1);
        return std::nullopt;
    }
    std::vector<GxpSong> songs;
    std::string voice_text[3];
    // Where each line's piece starts in its voice's text, and the line's number.
    std::vector<std::pair<size_t, size_t>> pieces[3];
    size_t pos = eol + 1;
    size_t line_number = 1;
    size_t failed_line = 0;  // the line of the piece a voice failed in
    auto end_song = [&]() {
        GxpSong song;
        bool any = false;
        for (int v = 0; v < 3; ++v) {
            size_t where = 0;
            if (!parse_voice(voice_text[v], clock_hz, song.voices[v], why, where)) {
                for (const auto& [start, line] : pieces[v]) {
                    if (start < where) {
                        failed_line = line;
                    }
                }
                return false;
            }
            uint64_t sum = 0;
            for (const GxpNote& n : song.voices[v]) {
                sum += n.ticks;
            }
            song.length = std::max(song.length, sum);
            any = any || !song.voices[v].empty();
            voice_text[v].clear();
            pieces[v].clear();
        }
        if (any) {
            songs.push_back(std::move(song));
        }
        return true;
    };
    auto refused = [&](const char* reason) {
        if (reason != nullptr) {
            fail(why, reason);
        }
        at_line(why, reason != nullptr ? line_number : failed_line);
        return std::nullopt;
    };
    for (;;) {
        ++line_number;
        if (pos >= text.size()) {
            return refused("no END line");
        }
        size_t next = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        // A NUL or 1Ah byte ends the text: on the END line it may follow
        // END (the last line of a file without its line end, and the memory
        // after the file); anywhere before, the text has no END line.
        const size_t stop = line.find_first_of(std::string_view("\0\x1a", 2));
        const bool cut = stop != std::string_view::npos;
        line = trim(line.substr(0, std::min(stop, line.find(';'))));
        if (line == "END" || line == "end") {
            break;
        }
        if (cut) {
            return refused("no END line before the end of the text");
        }
        int voice = 0;
        size_t start = 0;
        for (size_t k = 0; k <= line.size(); ++k) {
            if (k < line.size() && line[k] != ',' && line[k] != '*') {
                continue;
            }
            pieces[voice].emplace_back(voice_text[voice].size(), line_number);
            voice_text[voice] += std::string(line.substr(start, k - start)) + " ";
            start = k + 1;
            if (k == line.size()) {
                break;
            }
            if (line[k] == ',') {
                if (++voice == 3) {
                    return refused("more than three voices on a line");
                }
            } else {
                voice = 0;
                if (!end_song()) {
                    return refused(nullptr);
                }
            }
        }
        if (next == std::string_view::npos) {
            return refused("no END line");
        }
        pos = next + 1;
    }
    if (!end_song()) {
        return refused(nullptr);
    }
    if (songs.size() > kMaxSongs) {
        return refused("more than 255 songs");
    }
    return songs;
}

}  // namespace host
