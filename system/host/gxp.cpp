// The GXP reader: the header line, FM voice definitions, lines of up to six
// voices, songs ended by '*', the END line; each voice's music macro
// language into notes.
#include "system/host/gxp.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

constexpr size_t kMaxSongs = 255;  // the driver's status reports the count in one byte
constexpr int kVoices = 6;         // three FM channels, then the SSG's three
constexpr int kFmVoices = 3;
constexpr int kBuiltins = 4;

// The built-in voices, harmonic (every multiple 1 or more, no detune) and no
// brighter than the notes they are written for need: operators 1 to 4 as
//  AR  DR  SR  RR  SL  TL  KS  ML  DT.
constexpr OpnVoice kBuiltinVoices[kBuiltins] = {
    // 0 electric piano: two pairs, a warm body (1 -> 2) and a soft tine of
    // the fourth harmonic that dies away first (3 -> 4).
    {4,
     2,
     {{31, 10, 2, 7, 3, 36, 1, 1, 0},
      {31, 5, 2, 7, 2, 6, 1, 1, 0},
      {31, 14, 4, 7, 6, 46, 1, 4, 0},
      {31, 6, 2, 7, 2, 8, 1, 1, 0}}},
    // 1 bell: a bright pair of the fifth harmonic over the second, and a
    // pure pair under it, both ringing down to silence.
    {4,
     0,
     {{31, 8, 4, 5, 5, 40, 2, 5, 0},
      {31, 5, 0, 5, 15, 8, 2, 2, 0},
      {31, 6, 3, 5, 4, 34, 2, 1, 0},
      {31, 4, 0, 5, 15, 2, 2, 1, 0}}},
    // 2 brass: both pairs swelling in a little slower than they sound, the
    // first one's modulator fed back on itself for the edge.
    {4,
     5,
     {{20, 8, 3, 7, 2, 30, 1, 1, 0},
      {18, 4, 1, 7, 2, 6, 1, 1, 0},
      {18, 6, 2, 7, 3, 34, 1, 2, 0},
      {16, 4, 1, 7, 2, 8, 1, 1, 0}}},
    // 3 bass: a plucked attack from a short chain (1 -> 2) and a touch of
    // the second harmonic (3), both into one carrier at the written pitch.
    {3,
     4,
     {{31, 12, 4, 8, 5, 40, 1, 1, 0},
      {31, 14, 6, 8, 6, 36, 1, 1, 0},
      {31, 16, 4, 8, 6, 44, 1, 2, 0},
      {31, 6, 2, 8, 2, 4, 1, 1, 0}}},
};

// The operator line's fields, in their order, and their largest values.
struct Field {
    const char* name;
    int max;
};
constexpr Field kOperatorFields[9] = {{"AR", 31},  {"DR", 31}, {"SR", 31}, {"RR", 15}, {"SL", 15},
                                      {"TL", 127}, {"KS", 3},  {"ML", 15}, {"DT", 7}};

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Reads a decimal number at text[i]: false when there is none.
bool number(std::string_view text, size_t& i, int& out) {
    if (i >= text.size() || !is_digit(text[i])) {
        return false;
    }
    out = 0;
    while (i < text.size() && is_digit(text[i]) && out < 10000) {
        out = out * 10 + (text[i++] - '0');
    }
    return true;
}

// Where a voice's reading stopped and why.
struct VoiceFault {
    size_t where = 0;  // in the voice's text
    std::string reason;
};

// An FM voice number beyond the built-ins that a voice selects, at `where`
// in its voice's text.
struct VoiceUse {
    int number;
    size_t where;
};

// One voice's music macro language into its notes; `ssg` for the SSG's
// voices, which have a mix and a noise period and no FM voice.
bool parse_voice(std::string_view text, uint32_t clock_hz, bool ssg, std::vector<GxpNote>& out,
                 std::vector<VoiceUse>& uses, VoiceFault& fault) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int octave = 4, length = 4, tempo = 120, volume = 12, instrument = 0, mix = 1, noise = 0;
    size_t i = 0;
    size_t command = 0;
    auto fail = [&](std::string reason) {
        fault = VoiceFault{command, std::move(reason)};
        return false;
    };
    auto ranged = [&](int lo, int hi, int& into, char c) {
        int v = 0;
        if (!number(text, i, v) || v < lo || v > hi) {
            return fail(std::string("'") + c + "' needs a number from " + std::to_string(lo) +
                        " to " + std::to_string(hi));
        }
        into = v;
        return true;
    };
    while (i < text.size()) {
        command = i;
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
        if (is_blank(c)) {
            continue;
        }
        if ((c >= 'A' && c <= 'G') || c == 'R') {
            int semitone = c == 'R' ? 0 : kSemitone[c - 'A'];
            while (c != 'R' && i < text.size() &&
                   (text[i] == '+' || text[i] == '#' || text[i] == '-')) {
                semitone += text[i++] == '-' ? -1 : 1;
            }
            int len = length;
            if (number(text, i, len) && (len < 1 || len > 64)) {
                return fail("a length is from 1 to 64");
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
                                  static_cast<uint8_t>(instrument), static_cast<uint8_t>(volume),
                                  static_cast<uint8_t>(mix), static_cast<uint8_t>(noise)});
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
                if (ssg) {
                    return fail("'@' selects an FM voice, and voices 4 to 6 are the SSG's");
                }
                ok = ranged(0, 255, instrument, c);
                if (ok && instrument >= kBuiltins) {
                    uses.push_back(VoiceUse{instrument, command});
                }
                break;
            case 'P':
            case 'W':
                if (!ssg) {
                    return fail(std::string("'") + c + "' is for the SSG's voices, 4 to 6");
                }
                ok = c == 'P' ? ranged(1, 3, mix, c) : ranged(0, 31, noise, c);
                break;
            default: {
                // A byte that is not printable ASCII by its code, so that the
                // reason stays text on standard error and in --check's report.
                const auto b = static_cast<uint8_t>(c);
                char shown[8];
                if (b > 0x20 && b < 0x7F) {
                    std::snprintf(shown, sizeof shown, "'%c'", b);
                } else {
                    std::snprintf(shown, sizeof shown, "<%02X>", b);
                }
                return fail(std::string("unknown command ") + shown);
            }
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The numbers of a definition's line, split by blanks or commas, each with
// where it starts in the text.
struct Token {
    std::string_view text;
    size_t offset;
};

std::vector<Token> tokens(std::string_view line, size_t offset) {
    std::vector<Token> out;
    size_t k = 0;
    while (k < line.size()) {
        if (is_blank(line[k]) || line[k] == ',') {
            ++k;
            continue;
        }
        const size_t start = k;
        while (k < line.size() && !is_blank(line[k]) && line[k] != ',') {
            ++k;
        }
        out.push_back(Token{line.substr(start, k - start), offset + start});
    }
    return out;
}

// A token's value, or -1 when it is not a decimal number (a long one counts
// as 100000, past every field's range).
int value_of(std::string_view t) {
    int v = 0;
    for (char c : t) {
        if (!is_digit(c)) {
            return -1;
        }
        v = std::min(100000, v * 10 + (c - '0'));
    }
    return t.empty() ? -1 : v;
}

// Whether a line starts an FM voice definition: '@', the number, '='.
bool starts_definition(std::string_view line) {
    size_t k = 0;
    if (k >= line.size() || line[k++] != '@') {
        return false;
    }
    while (k < line.size() && is_blank(line[k])) {
        ++k;
    }
    if (k >= line.size() || !is_digit(line[k])) {
        return false;
    }
    while (k < line.size() && is_digit(line[k])) {
        ++k;
    }
    while (k < line.size() && is_blank(line[k])) {
        ++k;
    }
    return k < line.size() && line[k] == '=';
}

class Reader {
public:
    Reader(std::string_view text, uint32_t clock_hz) : text_(text), clock_hz_(clock_hz) {
        for (int n = 0; n < 256; ++n) {
            data_.fm_voices[static_cast<size_t>(n)] = kBuiltinVoices[n < kBuiltins ? n : 0];
        }
    }

    bool read();
    GxpData& data() { return data_; }
    GxpRefusal& refusal() { return refusal_; }

private:
    bool refuse(size_t offset, std::string reason) {
        refusal_.offset = std::min(offset, text_.size());
        refusal_.line = 1 + static_cast<size_t>(std::count(
                                text_.begin(), text_.begin() + long(refusal_.offset), '\n'));
        refusal_.reason = std::move(reason);
        return false;
    }
    // Where in the text position `where` of voice `v`'s text lies.
    size_t offset_of(int v, size_t where) const;
    bool end_song();
    bool definition_line(std::string_view line, size_t offset);
    bool operator_line(std::string_view line, size_t offset);
    bool voice_line(std::string_view line, size_t offset);

    std::string_view text_;
    uint32_t clock_hz_;
    GxpData data_;
    GxpRefusal refusal_;

    std::string voice_text_[kVoices];
    // Where each piece starts in its voice's text, and in the text.
    std::vector<std::pair<size_t, size_t>> pieces_[kVoices];
    // The FM voices beyond the built-ins that notes select, at their place
    // in the text, looked up once every definition has been read.
    std::vector<VoiceUse> uses_;

    bool defined_[256] = {};
    size_t defined_line_[256] = {};
    int defining_ = -1;  // the voice whose operator lines are being read
    int operators_ = 0;  // how many of them have been read
    size_t line_number_ = 1;
};

size_t Reader::offset_of(int v, size_t where) const {
    size_t offset = text_.size();
    for (const auto& [start, at] : pieces_[v]) {
        if (start <= where) {
            offset = at + (where - start);
        }
    }
    return offset;
}

bool Reader::end_song() {
    GxpSong song;
    bool any = false;
    for (int v = 0; v < kVoices; ++v) {
        VoiceFault fault;
        std::vector<VoiceUse> uses;
        if (!parse_voice(voice_text_[v], clock_hz_, v >= kFmVoices, song.voices[v], uses, fault)) {
            return refuse(offset_of(v, fault.where), fault.reason);
        }
        for (const VoiceUse& u : uses) {
            uses_.push_back(VoiceUse{u.number, offset_of(v, u.where)});
        }
        uint64_t sum = 0;
        for (const GxpNote& n : song.voices[v]) {
            sum += n.ticks;
        }
        song.length = std::max(song.length, sum);
        any = any || !song.voices[v].empty();
        voice_text_[v].clear();
        pieces_[v].clear();
    }
    if (any) {
        data_.songs.push_back(std::move(song));
    }
    return true;
}

bool Reader::definition_line(std::string_view line, size_t offset) {
    const size_t eq = line.find('=');
    const std::vector<Token> number_token = tokens(line.substr(1, eq - 1), offset + 1);
    const std::vector<Token> values = tokens(line.substr(eq + 1), offset + eq + 1);
    const int n = value_of(number_token[0].text);
    if (n > 255) {
        return refuse(number_token[0].offset, "an FM voice's number is from 0 to 255");
    }
    static constexpr Field kHeader[2] = {{"ALG (the connection)", 7}, {"FB (the feedback)", 7}};
    for (size_t k = 0; k < values.size(); ++k) {
        const int v = value_of(values[k].text);
        if (k >= 2 || v < 0) {
            return refuse(values[k].offset, "a definition starts @N = ALG FB, two numbers");
        }
        if (v > kHeader[k].max) {
            return refuse(values[k].offset, std::string(kHeader[k].name) + " is from 0 to " +
                                                std::to_string(kHeader[k].max));
        }
    }
    if (values.size() < 2) {
        return refuse(offset + line.size(), "a definition starts @N = ALG FB, two numbers");
    }
    if (defined_[n]) {
        return refuse(number_token[0].offset, "FM voice @" + std::to_string(n) +
                                                  " is defined twice (first on line " +
                                                  std::to_string(defined_line_[n]) + ")");
    }
    defined_[n] = true;
    defined_line_[n] = line_number_;
    OpnVoice& voice = data_.fm_voices[static_cast<size_t>(n)];
    voice = OpnVoice{};
    voice.connection = static_cast<uint8_t>(value_of(values[0].text));
    voice.feedback = static_cast<uint8_t>(value_of(values[1].text));
    defining_ = n;
    operators_ = 0;
    return true;
}

bool Reader::operator_line(std::string_view line, size_t offset) {
    static constexpr char kFieldList[] = "AR DR SR RR SL TL KS ML DT";
    const std::vector<Token> values = tokens(line, offset);
    OpnOperator& op = data_.fm_voices[static_cast<size_t>(defining_)].op[operators_];
    uint8_t* const fields[9] = {&op.ar, &op.dr, &op.sr, &op.rr, &op.sl,
                                &op.tl, &op.ks, &op.ml, &op.dt};
    for (size_t k = 0; k < values.size(); ++k) {
        const int v = value_of(values[k].text);
        if (k >= 9 || v < 0) {
            return refuse(values[k].offset,
                          std::string("an operator line is nine numbers: ") + kFieldList);
        }
        if (v > kOperatorFields[k].max) {
            return refuse(values[k].offset, std::string(kOperatorFields[k].name) +
                                                " is from 0 to " +
                                                std::to_string(kOperatorFields[k].max));
        }
        *fields[k] = static_cast<uint8_t>(v);
    }
    if (values.size() < 9) {
        return refuse(offset + line.size(),
                      "an operator line is nine numbers: " + std::string(kFieldList) +
                          "; this one has " + std::to_string(values.size()));
    }
    if (++operators_ == 4) {
        defining_ = -1;
    }
    return true;
}

bool Reader::voice_line(std::string_view line, size_t offset) {
    int voice = 0;
    size_t start = 0;
    for (size_t k = 0; k <= line.size(); ++k) {
        if (k < line.size() && line[k] != ',' && line[k] != '*') {
            continue;
        }
        pieces_[voice].emplace_back(voice_text_[voice].size(), offset + start);
        voice_text_[voice] += std::string(line.substr(start, k - start)) + " ";
        start = k + 1;
        if (k == line.size()) {
            break;
        }
        if (line[k] == ',') {
            if (++voice == kVoices) {
                return refuse(offset + start, "more than six voices on a line");
            }
        } else {
            voice = 0;
            if (!end_song()) {
                return false;
            }
        }
    }
    return true;
}

bool Reader::read() {
    size_t eol = text_.find('\n');
    if (eol == std::string_view::npos || trim(text_.substr(0, eol)) != "GXP1" ||
        !text_.starts_with("GXP1")) {
        return refuse(0, "the first line is not GXP1");
    }
    size_t pos = eol + 1;
    auto unfinished = [&](size_t at) {
        return refuse(at, "FM voice @" + std::to_string(defining_) + " has " +
                              std::to_string(operators_) + " of its 4 operator lines");
    };
    for (;;) {
        ++line_number_;
        if (pos >= text_.size()) {
            return defining_ >= 0 ? unfinished(text_.size()) : refuse(text_.size(), "no END line");
        }
        size_t next = text_.find('\n', pos);
        std::string_view line =
            text_.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        // A NUL or 1Ah byte ends the text: on the END line it may follow
        // END (the last line of a file without its line end, and the memory
        // after the file); anywhere before, the text has no END line.
        const size_t stop = line.find_first_of(std::string_view("\0\x1a", 2));
        const bool cut = stop != std::string_view::npos;
        line = trim(line.substr(0, std::min(stop, line.find(';'))));
        const size_t offset = static_cast<size_t>(line.data() - text_.data());
        const bool end = line == "END" || line == "end";
        if (defining_ >= 0 && !line.empty() && (end || !is_digit(line[0]))) {
            return unfinished(offset);
        }
        if (end) {
            break;
        }
        if (cut) {
            return refuse(pos + stop, "no END line before the end of the text");
        }
        bool ok = true;
        if (defining_ >= 0) {
            ok = line.empty() || operator_line(line, offset);
        } else if (starts_definition(line)) {
            ok = definition_line(line, offset);
        } else {
            ok = voice_line(line, offset);
        }
        if (!ok) {
            return false;
        }
        if (next == std::string_view::npos) {
            return defining_ >= 0 ? unfinished(text_.size()) : refuse(text_.size(), "no END line");
        }
        pos = next + 1;
    }
    const size_t end_offset = pos;
    if (!end_song()) {
        return false;
    }
    if (data_.songs.size() > kMaxSongs) {
        return refuse(end_offset, "more than 255 songs");
    }
    const VoiceUse* first = nullptr;
    for (const VoiceUse& u : uses_) {
        if (!defined_[u.number] && (first == nullptr || u.where < first->where)) {
            first = &u;
        }
    }
    if (first != nullptr) {
        return refuse(first->where, "FM voice @" + std::to_string(first->number) +
                                        " is not defined (@0 to @3 are built in)");
    }
    return true;
}

}  // namespace

std::optional<GxpData> parse_gxp_located(std::string_view text, uint32_t clock_hz,
                                         GxpRefusal* refusal) {
    Reader reader(text, clock_hz);
    if (!reader.read()) {
        if (refusal != nullptr) {
            *refusal = reader.refusal();
        }
        return std::nullopt;
    }
    return std::move(reader.data());
}

std::optional<GxpData> parse_gxp_data(std::string_view text, uint32_t clock_hz, std::string* why) {
    GxpRefusal refusal;
    auto data = parse_gxp_located(text, clock_hz, &refusal);
    if (!data && why != nullptr) {
        *why = "line " + std::to_string(refusal.line) + ": " + refusal.reason;
    }
    return data;
}

std::optional<std::vector<GxpSong>> parse_gxp(std::string_view text, uint32_t clock_hz,
                                              std::string* why) {
    auto data = parse_gxp_data(text, clock_hz, why);
    if (!data) {
        return std::nullopt;
    }
    return std::move(data->songs);
}

const OpnVoice& builtin_fm_voice(int n) {
    return kBuiltinVoices[std::clamp(n, 0, kBuiltins - 1)];
}

}  // namespace host
