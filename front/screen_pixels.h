// The text screen drawn as the PC-9801's 640 x 400 display shows it: each
// cell's glyph from the font in its colour on black (in reverse, black on the
// colour), underlined in its colour's last pixel row, the text cursor as the
// whole cell in reverse. Pixels are the eight text colours by number
// (textscreen.h), one byte each, row after row; the palette gives their RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "front/font.h"
#include "front/textscreen.h"

namespace front {

struct Rgb {
    uint8_t r, g, b;
};

// The PC-9801's digital colours: each of red, green and blue fully on or off.
constexpr Rgb kTextPalette[kTextColours] = {
    {0x00, 0x00, 0x00},  // black
    {0xFF, 0x00, 0x00},  // red
    {0x00, 0x00, 0xFF},  // blue
    {0xFF, 0x00, 0xFF},  // magenta
    {0x00, 0xFF, 0x00},  // green
    {0xFF, 0xFF, 0x00},  // yellow
    {0x00, 0xFF, 0xFF},  // cyan
    {0xFF, 0xFF, 0xFF},  // white
};

constexpr size_t kScreenPixels = size_t{TextScreen::kWidth} * TextScreen::kHeight;

// Draws `screen` into `pixels` (kScreenPixels of them). `blink_on` is the
// phase of blinking: off, the blinking characters and the cursor are not
// shown. A character the font lacks shows as U+FFFD's glyph (a space as
// blank), or as blank.
void draw_screen(const TextScreen& screen, const Font& font, bool blink_on, uint8_t* pixels);
std::vector<uint8_t> draw_screen(const TextScreen& screen, const Font& font, bool blink_on = true);

// The pixels as RGB, three bytes each.
std::vector<uint8_t> to_rgb(const std::vector<uint8_t>& pixels);

}  // namespace front
