// The PC-9801 text screen: the cells, the cursor and the attributes that the
// console's bytes leave, scrolling and wrapping, chunks that cut a character
// or a sequence in two; Unifont's .hex glyphs, and the screen drawn with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "front/display/font.h"
#include "front/display/screen_pixels.h"
#include "front/display/textscreen.h"

namespace {

using front::Font;
using front::TextCell;
using front::TextScreen;

// The rows of a screen that `bytes` leave, as text, and where the cursor is.
std::string screen_after(std::string_view bytes, int rows = 3) {
    TextScreen screen;
    screen.feed(bytes);
    std::string text;
    for (int row = 0; row < rows; ++row) {
        text += screen.row_text(row) + "|";
    }
    return text + "@" + std::to_string(screen.cursor_row()) + "," +
           std::to_string(screen.cursor_column());
}

TEST(TextScreen, text_line_ends_and_control_bytes_move_the_cursor_as_the_console_does) {
    struct Case {
        std::string_view bytes, screen;
    } cases[] = {
        {"^o^)\xDF\xA1\xDF)\r\n",
         "^o^)ﾟ｡ﾟ)|||@1,0"},  // a face line: half-width katakana, one cell each
        {"ab\rX", "Xb|||@0,1"},
        {"ab\nc", "ab|  c||@1,3"},  // LF keeps the column
        {"abc\b\bX", "aXc|||@0,2"},
        {"a\tb", "a       b|||@0,9"},
        {"a\a\x01\x7F"
         "b",
         "ab|||@0,2"},                                        // no mark for other control bytes
        {"\x8B\x4E\x93\xAE\x96\x40 A>", "起動法 A>|||@0,9"},  // double-byte: two cells each
        {"\x80"
         "a\xFD",
         "\uFFFDa\uFFFD|||@0,3"},
        {"\x82\x0D\n"
         "a",
         "\uFFFD|a||@1,1"},              // an ASCII second byte of a broken pair is itself
        {"\x85\x40", "\uFFFD@|||@0,2"},  // a pair the code page leaves unassigned
        {"abc\x1b[2;2HX\x1b[AY\x1b[3BZ", "abY| X||@3,4"},
        {"abcdef\x1b[1;3H\x1b[K", "ab|||@0,2"},
        {"ab\x1b[s\r\ncd\x1b[uX\x1b[2J", "|||@0,0"},
        {"ab\x1b*", "|||@0,0"},
        {"a\x1b[>1hb\x1b)Kc\x1b[?25ld", "abcd|||@0,4"},  // sequences the screen does not show
        {"a\x1b\x01"
         "b\x1b[1\x02"
         "c",
         "abc|||@0,3"},  // broken ones: the next byte is text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen_after(c.bytes), c.screen) << c.bytes;
    }
}

TEST(TextScreen, the_last_column_wraps_and_the_bottom_line_scrolls) {
    const std::string eighty(80, 'x');
    // A character in the last column leaves the cursor on the next line.
    EXPECT_EQ(screen_after(eighty), eighty + "|||@1,0");
    EXPECT_EQ(screen_after(eighty + "\r\n" + "a"), eighty + "||a|@2,1");
    // A double-byte character that does not fit goes to the next line whole.
    EXPECT_EQ(screen_after(std::string(79, '-') + "\x82\xA0"), std::string(79, '-') + "|あ||@1,2");

    TextScreen screen;
    for (int line = 0; line < 30; ++line) {
        screen.feed("line " + std::to_string(line) + "\r\n");
    }
    EXPECT_EQ(screen.row_text(0), "line 6");
    EXPECT_EQ(screen.row_text(23), "line 29");
    EXPECT_EQ(screen.row_text(24), "");
    EXPECT_EQ(screen.cursor_row(), 24);
    // Writing in the bottom right corner scrolls too.
    screen.feed("\x1b[25;80HZ");
    EXPECT_EQ(screen.row_text(23), std::string(79, ' ') + "Z");
    EXPECT_EQ(screen.cursor_row(), 24);
    EXPECT_EQ(screen.cursor_column(), 0);
}

TEST(TextScreen, a_double_byte_character_fills_two_cells_and_goes_whole) {
    TextScreen screen;
    screen.feed("\x82\xA0\x82\xA2");  // あい
    EXPECT_EQ(screen.cell(0, 0).code, U'あ');
    EXPECT_EQ(screen.cell(0, 0).part, TextCell::Part::wide);
    EXPECT_EQ(screen.cell(0, 1).part, TextCell::Part::second_half);
    EXPECT_EQ(screen.cell(0, 2).code, U'い');
    // Overwriting a half blanks the other.
    screen.feed("\x1b[1;2HX");
    EXPECT_EQ(screen.row_text(0), " Xい");
    EXPECT_EQ(screen.cell(0, 0).part, TextCell::Part::single);
    screen.feed("\x1b[1;3H\x1b[K");
    EXPECT_EQ(screen.row_text(0), " X");
}

TEST(TextScreen, attributes_and_the_cursor_as_the_programs_sequences_set_them) {
    TextScreen screen;
    EXPECT_TRUE(screen.cursor_visible());
    screen.feed("\x1b[>5h");
    EXPECT_FALSE(screen.cursor_visible());
    screen.feed("a\x1b[21mb\x1b[mc\x1b[7;32;4md\x1b[0;45;2;1me\x1b[5;8mf\x1b[;17mg");
    screen.feed("\x1b[>5l");
    EXPECT_TRUE(screen.cursor_visible());
    struct Case {
        int column;
        uint8_t colour;
        bool reverse, underline, blink, secret;
    } cases[] = {
        {0, 7, false, false, false, false},  // the default: white
        {1, 5, false, false, false, false},  // 21: yellow
        {2, 7, false, false, false, false},  // reset
        {3, 4, true, true, false, false},    // reverse, green in the terminal's order, underline
        {4, 3, true, false, false, false},   // 45: magenta in reverse; 2 and 1 change nothing
        {5, 3, true, false, true, true},     // blink and secret added
        {6, 1, false, false, false, false},  // an empty parameter resets; 17: red
    };
    for (const Case& c : cases) {
        const front::TextAttributes& a = screen.cell(0, c.column).attributes;
        EXPECT_EQ(a.colour, c.colour) << c.column;
        EXPECT_EQ(a.reverse, c.reverse) << c.column;
        EXPECT_EQ(a.underline, c.underline) << c.column;
        EXPECT_EQ(a.blink, c.blink) << c.column;
        EXPECT_EQ(a.secret, c.secret) << c.column;
    }
}

TEST(TextScreen, on_dosv_the_sequences_mean_what_dosbox_xs_dos_v_console_shows) {
    TextScreen screen;
    screen.set_dosv(true);
    screen.feed("\x1b[>5ha\x1b[21mb\x1b[mc\x1b[1;33md\x1b[0;44;36me\x1b[32;7mf\x1b[0;5;4;8mg");
    EXPECT_TRUE(screen.cursor_visible());  // the PC-9801's cursor sequence does nothing
    constexpr uint8_t kDosv = front::kDosvColours;
    struct Case {
        int column;
        uint8_t colour, paper;
    } cases[] = {
        {0, kDosv + 7, 0},          // the default: light grey on black
        {1, kDosv + 7, 0},          // 21: no such colour
        {2, kDosv + 7, 0},          // reset
        {3, kDosv + 14, 0},         // bright brown: yellow
        {4, kDosv + 3, kDosv + 1},  // cyan on blue
        {5, kDosv + 0, kDosv + 7},  // 7: black on grey, whatever the colour
        {6, kDosv + 7, kDosv + 8},  // 5: the bright background; 4 and 8 change nothing
    };
    for (const Case& c : cases) {
        const front::TextAttributes& a = screen.cell(0, c.column).attributes;
        EXPECT_EQ(a.colour, c.colour) << c.column;
        EXPECT_EQ(a.paper, c.paper) << c.column;
        EXPECT_FALSE(a.reverse || a.underline || a.blink || a.secret) << c.column;
    }
}

TEST(TextScreen, bytes_in_any_chunks_leave_the_same_screen) {
    const std::string stream =
        "\x1b[>5h^o^)\xDF\xA1\xDF)\r\n\x82\xA0\x81`\x83}\x83"
        "E\x83X\r\n"
        "\x1b[21m(C)\x1b[m\r\n\x1b[>5l";
    TextScreen whole;
    whole.feed(stream);
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        TextScreen pieces;
        pieces.feed(std::string_view(stream).substr(0, cut));
        pieces.feed(std::string_view(stream).substr(cut));
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < TextScreen::kColumns; ++column) {
                ASSERT_EQ(pieces.cell(row, column), whole.cell(row, column)) << cut;
            }
        }
        ASSERT_EQ(pieces.cursor_visible(), whole.cursor_visible());
    }
    EXPECT_EQ(whole.row_text(1), "あ～マウス");
}

TEST(TextScreen, every_change_of_what_it_shows_is_counted) {
    TextScreen screen;
    uint64_t seen = screen.changes();
    for (std::string_view bytes : {"a", "\r", "\n", "\x1b[>5h", "\x1b[2J"}) {
        screen.feed(bytes);
        EXPECT_GT(screen.changes(), seen) << bytes;
        seen = screen.changes();
    }
    screen.feed("\x1b[21m\x1b[>5h\x1b[1;1H\a");  // attributes alone, no move
    EXPECT_EQ(screen.changes(), seen);
}

// A font of four glyphs: "A", a full-width "あ", a narrow glyph for the
// full-width "～", and U+FFFD.
constexpr std::string_view kFont =
    "0041:0000000018242442427E424242420000\n"
    "3042:"
    "80000000000000000000000000000000000000000000000000000000000000FF\n"
    "FF5E:FF000000000000000000000000000000\r\n"
    "\n"
    "FFFD:0000000000000000000000000000000F\n";

TEST(Font, hex_lines_become_glyphs_and_a_bad_line_is_named) {
    Font font;
    std::string error;
    ASSERT_TRUE(font.add_hex(kFont, error)) << error;
    EXPECT_EQ(font.size(), 4u);
    const front::Glyph* a = font.find(U'A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 8);
    EXPECT_EQ(a->rows[4], 0x1800);
    EXPECT_TRUE(a->pixel(3, 4));
    EXPECT_FALSE(a->pixel(2, 4));
    ASSERT_NE(font.find(U'あ'), nullptr);
    EXPECT_EQ(font.find(U'あ')->width, 16);
    EXPECT_TRUE(font.find(U'あ')->pixel(0, 0));
    EXPECT_TRUE(font.find(U'あ')->pixel(15, 15));
    EXPECT_EQ(font.find(U'B'), nullptr);
    // A glyph the font has already stays.
    ASSERT_TRUE(font.add_hex("0041:FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n", error));
    EXPECT_EQ(font.find(U'A')->rows[0], 0);

    for (std::string_view bad : {"0042:00\n", "0042 0000000000000000000000000000000\n",
                                 "0042:000000000000000000000000000000G0\n", ":00\n"}) {
        Font other;
        EXPECT_FALSE(
            other.add_hex("0043:00000000000000000000000000000000\n" + std::string(bad), error));
        EXPECT_EQ(error, "line 2 is no glyph");
        EXPECT_NE(other.find(U'C'), nullptr);
    }
    EXPECT_FALSE(font.add_file("/nonexistent/unifont.hex", error));
}

TEST(ScreenPixels, glyphs_in_their_colours_with_the_cursor_as_a_reversed_cell) {
    Font font;
    std::string error;
    ASSERT_TRUE(font.add_hex(kFont, error)) << error;
    TextScreen screen;
    // A in yellow, あ in reverse red, ～ (narrow glyph in two cells), B (not in
    // the font: U+FFFD), then the cursor at column 6.
    screen.feed(
        "\x1b[21mA\x1b[41m\x82\xA0\x1b[m\x81\x60"
        "B");
    const std::vector<uint8_t> pixels = front::draw_screen(screen, font);
    ASSERT_EQ(pixels.size(), front::kScreenPixels);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * TextScreen::kWidth + x]; };
    EXPECT_EQ(at(3, 4), 5);  // A's ink, yellow
    EXPECT_EQ(at(2, 4), 0);  // its paper, black
    EXPECT_EQ(at(8, 0), 0);  // あ reversed: black ink on red
    EXPECT_EQ(at(9, 0), 1);
    EXPECT_EQ(at(23, 15), 0);
    EXPECT_EQ(at(15, 15), 1);
    EXPECT_EQ(at(27, 0), 0);  // ～'s 8 pixels in the middle of its 16
    EXPECT_EQ(at(28, 0), 7);
    EXPECT_EQ(at(35, 0), 7);
    EXPECT_EQ(at(36, 0), 0);
    EXPECT_EQ(at(44, 15), 7);  // B as U+FFFD
    EXPECT_EQ(at(43, 15), 0);
    EXPECT_EQ(at(48, 0), 7);  // the cursor: a white block
    EXPECT_EQ(at(55, 15), 7);
    EXPECT_EQ(at(56, 0), 0);
    // Off the blink phase, and hidden, the cursor is not drawn.
    EXPECT_EQ(front::draw_screen(screen, font, false)[48], 0);
    screen.feed("\x1b[>5h");
    EXPECT_EQ(front::draw_screen(screen, font)[48], 0);

    const std::vector<uint8_t> rgb = front::to_rgb(pixels);
    EXPECT_EQ(rgb[(4 * TextScreen::kWidth + 3) * 3 + 0], 0xFF);  // yellow: red and green
    EXPECT_EQ(rgb[(4 * TextScreen::kWidth + 3) * 3 + 1], 0xFF);
    EXPECT_EQ(rgb[(4 * TextScreen::kWidth + 3) * 3 + 2], 0x00);
}

// Kept from one drawing to the next, the pixels are always the whole
// screen's drawing, and the rows said to have changed hold every pixel that
// did: while text is written, the screen scrolls by one row or by several,
// wide characters, blinking ones and the cursor come and go.
TEST(ScreenPixels, kept_pixels_are_the_whole_drawing_and_name_the_rows_that_changed) {
    Font font;
    std::string error;
    ASSERT_TRUE(font.add_hex(kFont, error)) << error;
    // Lines told apart by where their A stands.
    auto lines = [](int from, int count) {
        std::string text;
        for (int i = from; i < from + count; ++i) {
            text += std::string(static_cast<size_t>(i % 37), ' ') + "A\r\n";
        }
        return text;
    };
    struct Step {
        std::string bytes;
        bool blink_on;
        int first, end;  // the rows expected to be drawn again, or -1: any that cover the change
    };
    const Step steps[] = {
        {"", true, 0, TextScreen::kRows},
        {lines(0, 24), true, -1, -1},
        {lines(24, 1), true, -1, -1},  // one row up
        {"", true, 0, 0},
        {lines(25, 3), true, -1, -1},  // three rows up
        {"\x1b[3;5H", true, 2, TextScreen::kRows},
        {"\x1b[41m\x82\xA0\x1b[mAA", true, 2, 3},
        {"\x1b[10;1H\x1b[5mA\x1b[m", true, 2, 10},
        {"", false, 9, 10},  // the blinking A and the cursor on its row
        {"", true, 9, 10},
        {"\x1b[>5h", true, 9, 10},
        {"", false, 9, 10},                             // the blinking A alone
        {"\x1b[25;1H" + lines(40, 30), false, -1, -1},  // the blinking A scrolls away
        // One row up, and the third row written again as it was before.
        {lines(70, 1) + "\x1b[3;1H\x1b[K" + std::string(48 % 37, ' ') + "A", false, -1, -1},
        {"\x1b[2J", true, -1, -1},
    };
    TextScreen screen;
    front::ScreenPixels kept;
    std::vector<uint8_t> before(front::kScreenPixels, 0);
    constexpr size_t kRowPixels = size_t{TextScreen::kWidth} * TextScreen::kCellHeight;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bytes);
        screen.feed(step.bytes);
        const front::ScreenPixels::Rows rows = kept.update(screen, font, step.blink_on);
        const std::vector<uint8_t> whole = front::draw_screen(screen, font, step.blink_on);
        ASSERT_EQ(std::vector<uint8_t>(kept.pixels(), kept.pixels() + whole.size()), whole);
        if (step.first >= 0) {
            EXPECT_EQ(rows.first, step.first);
            EXPECT_EQ(rows.end, step.end);
        }
        // The rows not drawn again are those before, moved up.
        for (int row = 0; row < TextScreen::kRows; ++row) {
            const size_t at = static_cast<size_t>(row) * kRowPixels;
            if (row < rows.first || row >= rows.end) {
                ASSERT_LT(row + rows.up, TextScreen::kRows) << "row " << row;
                const size_t from = at + static_cast<size_t>(rows.up) * kRowPixels;
                EXPECT_TRUE(std::equal(whole.begin() + at, whole.begin() + at + kRowPixels,
                                       before.begin() + from))
                    << "row " << row;
            }
        }
        before = whole;
    }
}

}  // namespace
