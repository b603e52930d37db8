// The checker's reader of GXP files. The program hands the whole file to
// the FM driver, so the driver's own reader (system/host/gxp.h) is what
// takes or refuses it: a refusal is found at its line and column by giving
// the reader the file cut short at each place, and every FM song's length
// is the reader's, in each machine kind's tone clock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "front/check/check_kinds.h"
#include "system/host/gxp.h"
#include "system/host/machine.h"

namespace front {
namespace {

constexpr host::MachineKind kKinds[3] = {host::MachineKind::kPc98, host::MachineKind::kPc98_8MHz,
                                         host::MachineKind::kDosV};

bool takes(std::string_view text) {
    return host::parse_gxp(text, host::tone_clock_of(host::MachineKind::kPc98)).has_value();
}

// Where the reader refuses the file: the first line whose text, with an END
// line after it, is refused, and in it the first command it refuses.
void locate_refusal(CheckContext& c, const std::string& why) {
    const std::string& t = c.bytes;
    size_t line_start = t.find('\n');
    if (line_start == std::string::npos || !takes(t.substr(0, line_start + 1) + "END\n")) {
        c.find(0, Finding::kRefusal, "the FM driver refuses the file: " + why);
        return;
    }
    ++line_start;
    while (line_start < t.size()) {
        size_t next = t.find('\n', line_start);
        const size_t line_end = next == std::string::npos ? t.size() : next;
        if (!takes(t.substr(0, line_end) + "\nEND\n")) {
            // The line cut after each of its words: the first refused
            // holds the word the reader refuses.
            size_t column = line_start;
            for (size_t k = line_start; k <= line_end; ++k) {
                const bool boundary = k == line_end || t[k] == ' ' || t[k] == '\t' || t[k] == ',';
                if (!boundary) {
                    continue;
                }
                if (!takes(t.substr(0, k) + "\nEND\n")) {
                    break;
                }
                column = k + 1;
            }
            c.find(column, Finding::kRefusal, "the FM driver refuses the file: " + why);
            return;
        }
        if (next == std::string::npos) {
            break;
        }
        line_start = next + 1;
    }
    c.find(t.size(), Finding::kRefusal, "the FM driver refuses the file: " + why);
}

std::string hz_text(double hz) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f Hz", hz);
    return buf;
}

// The tempos a song's text sets (120 when it sets none).
void song_tempos(std::string_view text, PieceInfo& info) {
    int low = 1000, high = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] == 'T' || text[i] == 't') && std::isdigit(uint8_t(text[i + 1]))) {
            const int tempo = std::atoi(std::string(text.substr(i + 1, 4)).c_str());
            low = std::min(low, tempo);
            high = std::max(high, tempo);
        }
    }
    info.tempo_low = high == 0 ? 120 : low;
    info.tempo_high = high == 0 ? 120 : high;
}

}  // namespace

void check_fm(CheckContext& c) {
    std::string why;
    auto songs = host::parse_gxp(c.bytes, host::tone_clock_of(kKinds[0]), &why);
    if (!songs) {
        locate_refusal(c, why);
        return;
    }
    // Text after the END line, which the driver never reads.
    size_t end_line = 0;
    std::vector<std::string> song_texts(1);
    for (size_t pos = c.bytes.find('\n') + 1; pos < c.bytes.size();) {
        size_t next = c.bytes.find('\n', pos);
        const size_t stop = next == std::string::npos ? c.bytes.size() : next;
        std::string line = c.bytes.substr(pos, stop - pos);
        line = line.substr(0, line.find(';'));
        const size_t a = line.find_first_not_of(" \t\r");
        const size_t b = line.find_last_not_of(" \t\r");
        const std::string trimmed = a == std::string::npos ? "" : line.substr(a, b - a + 1);
        if (trimmed == "END" || trimmed == "end") {
            end_line = stop;
            break;
        }
        for (char ch : line) {
            if (ch == '*') {
                song_texts.emplace_back();
            } else {
                song_texts.back() += ch;
            }
        }
        song_texts.back() += '\n';
        pos = stop + 1;
    }
    const size_t after = c.bytes.find_first_not_of(" \t\r\n", end_line + 1);
    if (end_line < c.bytes.size() && after != std::string::npos) {
        c.find(after, Finding::kDropped, "text after the END line: the FM driver never reads it");
    }
    if (!c.loaded) {
        return;
    }
    // The texts of the songs the reader counts: those with a note or rest.
    std::vector<std::string> counted;
    for (const std::string& t : song_texts) {
        if (t.find_first_of("ABCDEFGRabcdefgr") != std::string::npos) {
            counted.push_back(t);
        }
    }
    std::vector<host::GxpSong> per_kind[3];
    for (int k = 0; k < 3; ++k) {
        per_kind[k] = *host::parse_gxp(c.bytes, host::tone_clock_of(kKinds[k]));
    }
    for (size_t n = 1; n <= songs->size() && int(n) <= c.result.piece_count; ++n) {
        const host::GxpSong& song = (*songs)[n - 1];
        PieceInfo info;
        info.number = int(n);
        double low = 0, high = 0;
        for (int v = 0; v < 3; ++v) {
            if (!song.voices[v].empty()) {
                info.voices.push_back(v + 1);
            }
            for (const host::GxpNote& note : song.voices[v]) {
                if (note.hz > 0) {
                    low = low == 0 ? note.hz : std::min(low, note.hz);
                    high = std::max(high, note.hz);
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            info.seconds[k] = double(per_kind[k][n - 1].length) / host::tone_clock_of(kKinds[k]);
        }
        if (low > 0) {
            info.lowest = hz_text(low);
            info.highest = hz_text(high);
        }
        song_tempos(n - 1 < counted.size() ? counted[n - 1] : std::string(), info);
        c.result.pieces.push_back(info);
    }
}

}  // namespace front
