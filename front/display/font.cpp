// Unifont's .hex glyphs read into a table by code point (see font.h).
#include "front/display/font.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace front {
namespace {

// Hexadecimal digits, all of `digits`, into `value`.
template <typename T>
bool hex(std::string_view digits, T& value) {
    const char* end = digits.data() + digits.size();
    const auto read = std::from_chars(digits.data(), end, value, 16);
    return read.ec == std::errc{} && read.ptr == end;
}

// "CODE:BITMAP" into `code` and `glyph`. False for any other line.
bool parse_line(std::string_view line, uint32_t& code, Glyph& glyph) {
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon > 6) {
        return false;
    }
    if (!hex(line.substr(0, colon), code)) {
        return false;
    }
    const std::string_view bitmap = line.substr(colon + 1);
    if (bitmap.size() != 32 && bitmap.size() != 64) {
        return false;
    }
    const size_t digits = bitmap.size() / 16;  // a row: 2 or 4 digits
    glyph.width = static_cast<uint8_t>(digits * 4);
    for (size_t y = 0; y < 16; ++y) {
        uint16_t row = 0;
        if (!hex(bitmap.substr(y * digits, digits), row)) {
            return false;
        }
        glyph.rows[y] = static_cast<uint16_t>(row << (16 - glyph.width));
    }
    return true;
}

}  // namespace

bool Font::add_hex(std::string_view text, std::string& error) {
    if (glyphs_.empty()) {
        glyphs_.resize(0x10000);
    }
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        uint32_t code = 0;
        Glyph glyph;
        if (!parse_line(line, code, glyph)) {
            error = "line " + std::to_string(number) + " is no glyph";
            return false;
        }
        if (code < glyphs_.size() && glyphs_[code].width == 0) {
            glyphs_[code] = glyph;
            ++count_;
        }
    }
    return true;
}

bool Font::add_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the font '" + path + "'";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!add_hex(text.str(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool Font::load_unifont(std::string& error) {
    std::string jp_error;
    const bool jp = add_file(kJapanesePath, jp_error);
    std::string plain_error;
    const bool plain = add_file(kPath, plain_error);
    if (!jp && !plain) {
        error = jp_error + " (nor '" + kPath + "'; Debian: apt-get install unifont)";
        return false;
    }
    return true;
}

const Glyph* Font::find(char32_t code) const {
    if (code >= glyphs_.size() || glyphs_[code].width == 0) {
        return nullptr;
    }
    return &glyphs_[code];
}

}  // namespace front
