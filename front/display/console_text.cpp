// Console bytes to terminal text: code page 932 decoding and the translation
// of the PC-9801 console's escape sequences (see console_text.h).
#include "front/display/console_text.h"

#include <cstdlib>

#include "front/display/console_bytes.h"

namespace front {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// ESC P, X, ], ^ and _ open a string that runs to a terminator.
bool is_string_control(unsigned char byte) {
    return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

void append_parameter(int value, std::string& list) {
    if (!list.empty()) {
        list += ';';
    }
    list += std::to_string(value);
}

// "\e[<body>m" for the terminal. `body` holds digits and ';' only; an empty
// parameter means 0, as in any attribute sequence. Without `colour`, the
// colours are left out (a reversed colour stays reverse video).
std::string translate_attributes(std::string_view body, bool colour, bool dosv) {
    std::string list;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find(';', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        int value = 0;
        for (size_t i = start; i < end && value < 1000; ++i) {
            value = value * 10 + (body[i] - '0');  // saturates above 1000: no such attribute
        }
        if (dosv) {
            // A DOS/V console's own attributes, as they stand.
            if (value == 0 || value == 1 || value == 5 || value == 7 ||
                (colour && ((value >= 30 && value <= 37) || (value >= 40 && value <= 47)))) {
                append_parameter(value, list);
            }
        } else if (value == 0 || value == 1 || value == 4 || value == 5 || value == 7 ||
                   value == 8 || (colour && value >= 30 && value <= 37)) {
            append_parameter(value, list);
        } else if (value >= 16 && value <= 23) {
            if (colour) {
                append_parameter(30 + other_colour_order(value - 16), list);
            }
        } else if (value >= 40 && value <= 47) {
            // The console has no background colour: 40..47 are its colours
            // in reverse.
            append_parameter(7, list);
            if (colour) {
                append_parameter(value - 10, list);
            }
        }
        start = end + 1;
    }
    // Only attributes the terminal cannot show: nothing changes.
    return list.empty() ? std::string() : "\x1B[" + list + "m";
}

// A complete control sequence ("\e[" ... final byte) for the terminal.
std::string translate_csi(const std::string& sequence, bool colour, bool dosv) {
    std::string_view body(sequence);
    body = body.substr(2, body.size() - 3);
    const char final_byte = sequence.back();
    if (dosv && body == ">5" && (final_byte == 'h' || final_byte == 'l')) {
        return std::string();  // no such sequence on DOS/V: the cursor stays
    }
    if (body == ">5" && final_byte == 'h') {
        return "\x1B[?25l";  // text cursor off
    }
    if (body == ">5" && final_byte == 'l') {
        return "\x1B[?25h";  // text cursor on
    }
    if (final_byte == 'm' && body.find_first_not_of("0123456789;") == std::string_view::npos) {
        return translate_attributes(body, colour, dosv);
    }
    return sequence;
}

}  // namespace

bool colour_wanted() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color == nullptr || no_color[0] == 0;
}

ConsoleDecoder::ConsoleDecoder() : cp932_(iconv_open("UTF-8", "CP932")) {}

ConsoleDecoder::~ConsoleDecoder() {
    if (cp932_ != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(cp932_);
    }
}

std::string ConsoleDecoder::feed(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        take(static_cast<unsigned char>(c), out);
    }
    return out;
}

std::string ConsoleDecoder::finish() {
    std::string out;
    if (lead_ != 0) {
        lead_ = 0;
        out += kReplacement;
    }
    if (!escape_.empty()) {
        break_escape(out);
    }
    return out;
}

void ConsoleDecoder::take(unsigned char byte, std::string& out) {
    if (!escape_.empty()) {
        take_escape(byte, out);
    } else if (lead_ != 0) {
        take_second(byte, out);
    } else if (byte == kEsc) {
        escape_ += static_cast<char>(byte);
    } else if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else if (half_width_katakana(byte) != 0) {
        append_utf8(half_width_katakana(byte), out);
    } else if (is_lead_byte(byte)) {
        lead_ = byte;
    } else {
        out += kReplacement;
    }
}

void ConsoleDecoder::take_second(unsigned char byte, std::string& out) {
    const unsigned char lead = lead_;
    lead_ = 0;
    if (is_trail_byte(byte)) {
        decode_pair(lead, byte, out);
    } else {
        out += kReplacement;
        take(byte, out);
    }
}

void ConsoleDecoder::decode_pair(unsigned char lead, unsigned char trail, std::string& out) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char buffer[8];
    char* in_next = in;
    size_t in_left = sizeof in;
    char* out_next = buffer;
    size_t out_left = sizeof buffer;
    const bool usable = cp932_ != reinterpret_cast<iconv_t>(-1);
    if (usable &&
        iconv(cp932_, &in_next, &in_left, &out_next, &out_left) != static_cast<size_t>(-1) &&
        in_left == 0) {
        out.append(buffer, static_cast<size_t>(out_next - buffer));
        return;
    }
    if (usable) {
        iconv(cp932_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
    // An unassigned pair: an ASCII second byte is a character of its own.
    out += kReplacement;
    if (trail < 0x80) {
        take(trail, out);
    }
}

void ConsoleDecoder::take_escape(unsigned char byte, std::string& out) {
    const bool control_sequence = escape_.size() >= 2 && escape_[1] == '[';
    bool complete = false;
    if (escape_.size() == 1 && byte == '[') {
        // CSI: parameters and intermediates, then a final byte.
    } else if (control_sequence && byte >= 0x20 && byte <= 0x3F) {
        // a parameter or an intermediate byte
    } else if (control_sequence && byte >= 0x40 && byte <= 0x7E) {
        complete = true;
    } else if (!control_sequence && byte >= 0x20 && byte <= 0x2F) {
        // an intermediate byte of ESC <intermediates> <final>
    } else if (!control_sequence && byte >= 0x30 && byte <= 0x7E &&
               !(escape_.size() == 1 && is_string_control(byte))) {
        complete = true;
    } else {
        // No sequence, or a string control (see the header).
        break_escape(out);
        take(byte, out);
        return;
    }
    escape_ += static_cast<char>(byte);
    if (complete) {
        if (!plain_) {
            out += control_sequence ? translate_csi(escape_, colour_, dosv_) : escape_;
        }
        escape_.clear();
    } else if (escape_.size() >= kMaxConsoleSequence) {
        break_escape(out);
    }
}

void ConsoleDecoder::break_escape(std::string& out) {
    const std::string rest = escape_.substr(1);
    escape_.clear();
    out += kReplacement;
    for (char c : rest) {
        take(static_cast<unsigned char>(c), out);  // printable ASCII: shown as text
    }
}

}  // namespace front
