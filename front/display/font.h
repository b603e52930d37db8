// The glyphs of the text screen, from GNU Unifont's .hex files (Debian
// package unifont): one glyph a line, "CODE:BITMAP", the code point in hex,
// the bitmap 16 rows of 8 pixels (32 hex digits, a half-width glyph) or of
// 16 pixels (64 digits, a full-width one), the leftmost pixel in the highest
// bit. The PC-9801's cells are the same: 8 x 16 for half-width characters,
// 16 x 16 for double-byte ones. unifont_jp.hex has the Japanese shapes of
// the kanji and kana; unifont.hex fills what it lacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace front {

struct Glyph {
    uint8_t width = 0;       // 8 or 16; 0: no glyph
    uint16_t rows[16] = {};  // a row's pixels, the leftmost in bit 15
    bool pixel(int x, int y) const { return (rows[y] >> (15 - x)) & 1; }
};

class Font {
public:
    // Where Debian puts the files, in the order they are read.
    static constexpr const char* kJapanesePath = "/usr/share/unifont/unifont_jp.hex";
    static constexpr const char* kPath = "/usr/share/unifont/unifont.hex";

    // Adds the glyphs of a .hex text that the font does not have yet, for
    // the Basic Multilingual Plane. False, with `error` naming the line, at a
    // line that is no glyph; the glyphs before it stay.
    bool add_hex(std::string_view text, std::string& error);
    // The same from a file. False, with `error`, when it cannot be read.
    bool add_file(const std::string& path, std::string& error);
    // unifont_jp.hex, then unifont.hex for what it lacks: false, with
    // `error`, when neither is there.
    bool load_unifont(std::string& error);

    // The glyph of `code`, or nullptr.
    const Glyph* find(char32_t code) const;
    size_t size() const { return count_; }

private:
    std::vector<Glyph> glyphs_;  // by code point, 65536 of them once a glyph is added
    size_t count_ = 0;
};

}  // namespace front
