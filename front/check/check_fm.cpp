// The checker's reader of GXP files. The program hands the whole file to
// the FM driver, so the driver's own reader (system/host/gxp.h) is what
// takes or refuses it: a refusal is found where the reader says it stopped
// (the command, the value or the line it refuses), and every FM song's
// length is the reader's, in each machine kind's tone clock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "front/check/check_kinds.h"
#include "front/report.h"
#include "system/host/gxp.h"
#include "system/host/machine.h"

namespace front {
namespace {

constexpr host::MachineKind kKinds[3] = {host::MachineKind::kPc98, host::MachineKind::kPc98_8MHz,
                                         host::MachineKind::kDosV};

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
    host::GxpRefusal refusal;
    auto data = host::parse_gxp_located(c.bytes, host::tone_clock_of(kKinds[0]), &refusal);
    if (!data) {
        c.find(refusal.offset, Finding::kRefusal,
               "the FM driver refuses the file: line " + std::to_string(refusal.line) + ": " +
                   printable(refusal.reason));
        return;
    }
    const std::vector<host::GxpSong>* songs = &data->songs;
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
    size_t after = c.bytes.find_first_not_of(" \t\r\n", end_line + 1);
    if (after == std::string::npos && c.text_after != std::string::npos) {
        after = static_cast<size_t>(c.text_after);
    }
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
        for (int v = 0; v < 6; ++v) {
            if (!song.voices[v].empty()) {
                info.voices.push_back(v + 1);
            }
            for (const host::GxpNote& note : song.voices[v]) {
                // A note of the noise alone has no pitch.
                if (note.hz > 0 && note.mix != 2) {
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
