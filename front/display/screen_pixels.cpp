// The text screen's cells drawn with the font's glyphs (see screen_pixels.h).
#include "front/display/screen_pixels.h"

#include <cstring>

namespace front {
namespace {

constexpr int kWidth = TextScreen::kWidth;
constexpr int kCellWidth = TextScreen::kCellWidth;
constexpr int kCellHeight = TextScreen::kCellHeight;

// One cell (two for a double-byte character) at `column` of `row`.
void draw_cell(const TextScreen& screen, const Font& font, bool blink_on, int row, int column,
               uint8_t* pixels) {
    const TextCell& cell = screen.cell(row, column);
    const int cells = cell.part == TextCell::Part::wide ? 2 : 1;
    const int width = cells * kCellWidth;
    const TextAttributes& a = cell.attributes;
    const bool shown = !a.secret && (blink_on || !a.blink);
    const uint8_t ink = a.reverse ? a.paper : a.colour;
    const uint8_t paper = a.reverse ? a.colour : a.paper;
    const Glyph* glyph = font.find(cell.code);
    if (glyph == nullptr && cell.code != U' ') {
        glyph = font.find(0xFFFD);
    }
    // A glyph narrower than its cells stands in their middle.
    const int offset = glyph != nullptr && glyph->width < width ? (width - glyph->width) / 2 : 0;
    const bool cursor = blink_on && screen.cursor_visible() && screen.cursor_row() == row &&
                        screen.cursor_column() >= column && screen.cursor_column() < column + cells;
    for (int y = 0; y < kCellHeight; ++y) {
        uint8_t* line = pixels + (row * kCellHeight + y) * kWidth + column * kCellWidth;
        for (int x = 0; x < width; ++x) {
            bool on = false;
            if (shown) {
                const int gx = x - offset;
                on = (glyph != nullptr && gx >= 0 && gx < glyph->width && glyph->pixel(gx, y)) ||
                     (a.underline && y == kCellHeight - 1);
            }
            uint8_t colour = on ? ink : (shown ? paper : 0);
            if (cursor && x / kCellWidth == screen.cursor_column() - column) {
                colour = colour == 0 ? kWhite : 0;
            }
            line[x] = colour;
        }
    }
}

void draw_row(const TextScreen& screen, const Font& font, bool blink_on, int row, uint8_t* pixels) {
    for (int column = 0; column < TextScreen::kColumns; ++column) {
        if (screen.cell(row, column).part == TextCell::Part::second_half && column > 0) {
            continue;  // drawn with its first half
        }
        draw_cell(screen, font, blink_on, row, column, pixels);
    }
}

}  // namespace

void draw_screen(const TextScreen& screen, const Font& font, bool blink_on, uint8_t* pixels) {
    for (int row = 0; row < TextScreen::kRows; ++row) {
        draw_row(screen, font, blink_on, row, pixels);
    }
}

ScreenPixels::ScreenPixels() : pixels_(kScreenPixels) {}

ScreenPixels::Row ScreenPixels::row_of(const TextScreen& screen, bool blink_on, int row) {
    Row r;
    r.drawn = true;
    for (int column = 0; column < TextScreen::kColumns; ++column) {
        r.cells[static_cast<size_t>(column)] = screen.cell(row, column);
        if (r.cells[static_cast<size_t>(column)].attributes.blink) {
            r.blink = blink_on ? 1 : 0;
        }
    }
    if (blink_on && screen.cursor_visible() && screen.cursor_row() == row) {
        r.cursor = screen.cursor_column();
    }
    return r;
}

ScreenPixels::Rows ScreenPixels::update(const TextScreen& screen, const Font& font, bool blink_on) {
    constexpr int kRows = TextScreen::kRows;
    constexpr size_t kRowPixels = size_t{kWidth} * kCellHeight;
    std::array<Row, kRows> next;
    int same = 0;
    for (int row = 0; row < kRows; ++row) {
        next[static_cast<size_t>(row)] = row_of(screen, blink_on, row);
        same += next[static_cast<size_t>(row)] == rows_[static_cast<size_t>(row)] ? 1 : 0;
    }
    Rows changed{0, kRows, 0};
    // Scrolled by `up` rows: the most rows that are the drawn ones `up` below.
    int up = 0;
    if (same < kRows - 1) {
        int best = same;
        for (int k = 1; k < kRows; ++k) {
            int matches = 0;
            for (int row = 0; row + k < kRows; ++row) {
                matches += next[static_cast<size_t>(row)] == rows_[static_cast<size_t>(row + k)];
            }
            if (matches > best) {
                best = matches;
                up = k;
            }
        }
    }
    if (up > 0) {
        std::memmove(pixels_.data(), pixels_.data() + static_cast<size_t>(up) * kRowPixels,
                     static_cast<size_t>(kRows - up) * kRowPixels);
        for (int row = 0; row < kRows; ++row) {
            rows_[static_cast<size_t>(row)] =
                row + up < kRows ? rows_[static_cast<size_t>(row + up)] : Row{};
        }
    }
    for (int row = 0; row < kRows; ++row) {
        if (next[static_cast<size_t>(row)] == rows_[static_cast<size_t>(row)]) {
            continue;
        }
        draw_row(screen, font, blink_on, row, pixels_.data());
        rows_[static_cast<size_t>(row)] = next[static_cast<size_t>(row)];
        changed.first = row < changed.first ? row : changed.first;
        changed.end = row + 1 > changed.end ? row + 1 : changed.end;
    }
    changed.up = up;
    if (changed.end <= changed.first) {
        changed.first = changed.end = 0;
    }
    return changed;
}

std::vector<uint8_t> draw_screen(const TextScreen& screen, const Font& font, bool blink_on) {
    std::vector<uint8_t> pixels(kScreenPixels);
    draw_screen(screen, font, blink_on, pixels.data());
    return pixels;
}

std::vector<uint8_t> to_rgb(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Rgb& c = kTextPalette[pixels[i] % kTextColours];
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    return rgb;
}

}  // namespace front
