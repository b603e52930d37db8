// What the bytes the program writes to the PC-9801 console mean, to both
// displays that read them (the terminal's text, front/display/console_text.h,
// and the text screen, front/display/textscreen.h): code page 932's
// single-byte katakana and double-byte characters, the longest console
// sequence, the console's colour numbers, and a character in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace front {

// The longest console sequence, ESC included: a longer one is none.
constexpr size_t kMaxConsoleSequence = 32;

// A double-byte character's first byte, and its second.
constexpr bool is_lead_byte(uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
constexpr bool is_trail_byte(uint8_t byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// A half-width katakana's byte (A1h to DFh) as its code point; 0 for any
// other byte.
constexpr char32_t half_width_katakana(uint8_t byte) {
    return byte >= 0xA1 && byte <= 0xDF ? char32_t{0xFF61} + (byte - 0xA1) : 0;
}

// The console numbers its eight colours by green-red-blue attribute bits
// (red 1, blue 2, green 4), a terminal's 30..37 by red 1, green 2, blue 4:
// the same colour in the other order, either way.
constexpr int other_colour_order(int colour) {
    constexpr int kSwapped[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    return kSwapped[colour & 7];
}

// A code point in UTF-8.
inline void append_utf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace front
