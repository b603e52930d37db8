// The text screen drawn as the PC-9801's 640 x 400 display shows it: each
// cell's glyph from the font in its colour on its background (in reverse, the
// two swapped), underlined in its colour's last pixel row, the text cursor as the
// whole cell in reverse. Pixels are the text colours by number
// (textscreen.h), one byte each, row after row; the palette gives their RGB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "front/display/font.h"
#include "front/display/textscreen.h"

namespace front {

struct Rgb {
    uint8_t r, g, b;
};

// The PC-9801's digital colours: each of red, green and blue fully on or off;
// then DOS/V's, the VGA text palette (two thirds on, a third for bright, and
// brown for dark yellow).
constexpr Rgb kTextPalette[kTextColours] = {
    {0x00, 0x00, 0x00},  // black
    {0xFF, 0x00, 0x00},  // red
    {0x00, 0x00, 0xFF},  // blue
    {0xFF, 0x00, 0xFF},  // magenta
    {0x00, 0xFF, 0x00},  // green
    {0xFF, 0xFF, 0x00},  // yellow
    {0x00, 0xFF, 0xFF},  // cyan
    {0xFF, 0xFF, 0xFF},  // white
    {0x00, 0x00, 0x00},  // DOS/V: black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x00, 0xAA},  // magenta
    {0xAA, 0x55, 0x00},  // brown
    {0xAA, 0xAA, 0xAA},  // light grey
    {0x55, 0x55, 0x55},  // dark grey
    {0x55, 0x55, 0xFF},  // bright blue
    {0x55, 0xFF, 0x55},  // bright green
    {0x55, 0xFF, 0xFF},  // bright cyan
    {0xFF, 0x55, 0x55},  // bright red
    {0xFF, 0x55, 0xFF},  // bright magenta
    {0xFF, 0xFF, 0x55},  // yellow
    {0xFF, 0xFF, 0xFF},  // white
};

constexpr size_t kScreenPixels = size_t{TextScreen::kWidth} * TextScreen::kHeight;

// Draws `screen` into `pixels` (kScreenPixels of them). `blink_on` is the
// phase of blinking: off, the blinking characters and the cursor are not
// shown. A character the font lacks shows as U+FFFD's glyph (a space as
// blank), or as blank.
void draw_screen(const TextScreen& screen, const Font& font, bool blink_on, uint8_t* pixels);
std::vector<uint8_t> draw_screen(const TextScreen& screen, const Font& font, bool blink_on = true);

// The pixels of a screen kept from one drawing to the next, for a display
// that draws it often: only the rows whose pixels would differ (their cells,
// the cursor on them, their blinking characters' phase) are drawn again, and
// when the screen has scrolled, the rows already drawn move up with it.
class ScreenPixels {
public:
    // The pixels moved up by `up` text rows, then rows [first, end) drawn
    // again (none: first == end); rows [0, kRows - up) changed by the move.
    struct Rows {
        int up = 0;
        int first = 0;
        int end = 0;
    };

    ScreenPixels();
    // Brings the pixels to what draw_screen(screen, font, blink_on) gives.
    Rows update(const TextScreen& screen, const Font& font, bool blink_on);
    const uint8_t* pixels() const { return pixels_.data(); }

private:
    // What a row's pixels depend on.
    struct Row {
        std::array<TextCell, TextScreen::kColumns> cells;
        int cursor = -1;     // the cursor's column when it is drawn on the row, or -1
        int blink = -1;      // the blink phase when a character on the row blinks, or -1
        bool drawn = false;  // the pixels show this row
        bool operator==(const Row&) const = default;
    };
    static Row row_of(const TextScreen& screen, bool blink_on, int row);

    std::vector<uint8_t> pixels_;
    std::array<Row, TextScreen::kRows> rows_;
};

// The pixels as RGB, three bytes each.
std::vector<uint8_t> to_rgb(const std::vector<uint8_t>& pixels);

}  // namespace front
