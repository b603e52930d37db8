// glyph_check: whether a picture of the screen (a PNG file, 640 x 400 or the
// window's grab at that size) shows given text in Unifont's glyphs, read
// from the font here: in each of the text's cells, the pixels of the glyph
// lit and the others black.
//
//     glyph_check FILE.png at ROW COLUMN TEXT   the text at that cell
//     glyph_check FILE.png find TEXT            the text at the start of some row
//
// TEXT is UTF-8, encoded to code page 932 to know which characters take two
// cells. Exit status 0 when it is there, 1 when not (with what differs), 2
// for a bad command line, picture or font.
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/display/font.h"
#include "front/display/screen_pixels.h"
#include "front/display/screenshot.h"
#include "front/display/textscreen.h"

namespace {

struct Picture {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    bool lit(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return rgb[i] > 0x40 || rgb[i + 1] > 0x40 || rgb[i + 2] > 0x40;
    }
};

// The text as the screen holds it: its bytes in code page 932 fed to a screen.
bool text_cells(const std::string& utf8, front::TextScreen& screen) {
    iconv_t to932 = iconv_open("CP932", "UTF-8");
    if (to932 == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* in_next = in.data();
    size_t in_left = in.size();
    char* out_next = out.data();
    size_t out_left = out.size();
    const bool ok =
        iconv(to932, &in_next, &in_left, &out_next, &out_left) != static_cast<size_t>(-1);
    iconv_close(to932);
    out.resize(out.size() - out_left);
    screen.feed(out);
    return ok;
}

// The number of pixels that differ between the picture's cells at (row,
// column) and the glyphs of `text`.
long differences(const Picture& p, const front::Font& font, const front::TextScreen& text, int row,
                 int column) {
    long wrong = 0;
    for (int c = 0; c < text.cursor_column(); ++c) {
        const front::TextCell& cell = text.cell(0, c);
        if (cell.part == front::TextCell::Part::second_half) {
            continue;
        }
        const int cells = cell.part == front::TextCell::Part::wide ? 2 : 1;
        const front::Glyph* glyph = font.find(cell.code);
        const int width = cells * front::TextScreen::kCellWidth;
        const int offset =
            glyph != nullptr && glyph->width < width ? (width - glyph->width) / 2 : 0;
        for (int y = 0; y < front::TextScreen::kCellHeight; ++y) {
            for (int x = 0; x < width; ++x) {
                const int gx = x - offset;
                const bool want =
                    glyph != nullptr && gx >= 0 && gx < glyph->width && glyph->pixel(gx, y);
                const int px = (column + c) * front::TextScreen::kCellWidth + x;
                const int py = row * front::TextScreen::kCellHeight + y;
                if (px >= p.width || py >= p.height || p.lit(px, py) != want) {
                    ++wrong;
                }
            }
        }
    }
    return wrong;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    if (!((mode == "at" && argc == 6) || (mode == "find" && argc == 4))) {
        std::fprintf(stderr, "usage: glyph_check FILE.png at ROW COLUMN TEXT | find TEXT\n");
        return 2;
    }
    Picture picture;
    std::string error;
    front::Font font;
    if (!front::read_png(argv[1], picture.rgb, picture.width, picture.height, error) ||
        !font.load_unifont(error)) {
        std::fprintf(stderr, "glyph_check: %s\n", error.c_str());
        return 2;
    }
    front::TextScreen text;
    if (!text_cells(argv[argc - 1], text)) {
        std::fprintf(stderr, "glyph_check: the text is not in code page 932\n");
        return 2;
    }
    if (mode == "at") {
        const long wrong = differences(picture, font, text, std::atoi(argv[3]), std::atoi(argv[4]));
        if (wrong != 0) {
            std::fprintf(stderr, "glyph_check: %s: %ld pixels differ from \"%s\"\n", argv[1], wrong,
                         argv[5]);
            return 1;
        }
        return 0;
    }
    for (int row = 0; row < front::TextScreen::kRows; ++row) {
        if (differences(picture, font, text, row, 0) == 0) {
            return 0;
        }
    }
    std::fprintf(stderr, "glyph_check: %s: no row starts with \"%s\"\n", argv[1], argv[3]);
    return 1;
}
