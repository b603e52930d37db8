// Unifont's .hex glyphs read into a table by code point (see font.h).
#include "front/display/font.h"

#include <fstream>
#include <sstream>

namespace front {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "CODE:BITMAP" into `code` and `glyph`. False for any other line.
bool parse_line(std::string_view line, uint32_t& code, Glyph& glyph) {
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon > 6) {
        return false;
    }
    code = 0;
    for (size_t i = 0; i < colon; ++i) {
        const int d = hex_digit(line[i]);
        if (d < 0) {
            return false;
        }
        code = code * 16 + static_cast<uint32_t>(d);
    }
    const std::string_view bitmap = line.substr(colon + 1);
    if (bitmap.size() != 32 && bitmap.size() != 64) {
        return false;
    }
    const size_t digits = bitmap.size() / 16;  // a row: 2 or 4 digits
    glyph.width = static_cast<uint8_t>(digits * 4);
    for (size_t y = 0; y < 16; ++y) {
        uint16_t row = 0;
        for (size_t k = 0; k < digits; ++k) {
            const int d = hex_digit(bitmap[y * digits + k]);
            if (d < 0) {
                return false;
            }
            row = static_cast<uint16_t>(row << 4 | d);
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
