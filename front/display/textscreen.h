// The PC-9801's text screen: 80 x 25 character cells on the 640 x 400
// display, as the console leaves them after the bytes the program writes.
// Any display draws it: the window (front/display/window_sdl.h), a screenshot
// (front/display/screenshot.h) or a web page. It knows nothing of how it is drawn.
//
// The console's behaviour for the bytes it is fed (the same stream that
// front/display/console_text.h turns into terminal text):
// - printable ASCII (20h..7Eh) and the half-width katakana (A1h..DFh) take one
//   cell; a double-byte character (lead 81h..9Fh or E0h..FCh, then a second
//   byte) takes two, decoded through code page 932; a byte or pair that is no
//   character shows U+FFFD in one cell (a second byte that is ASCII is then a
//   character of its own, as on the terminal);
// - a character written in the last column leaves the cursor at the start of
//   the next line; a double-byte character that does not fit in the last
//   column goes to the start of the next line whole;
// - CR to the start of the line; LF down a line; both scroll the screen up a
//   line at the bottom (a new blank line in the attributes in force); BS one
//   column left; HT to the next multiple of 8; other control bytes (BEL among
//   them) change nothing on the screen;
// - "\e[>5h" hides the text cursor, "\e[>5l" shows it;
// - "\e[...m" sets the attributes, parameter by parameter: 0 (or none) the
//   default (white), 4 underline, 5 blink, 7 reverse, 8 secret (hidden), the
//   colours 16..23 (black, red, blue, magenta, green, yellow, cyan, white) and
//   30..37 (the same colours in the terminal's order), 40..47 a colour in
//   reverse; the rest (1, the vertical line 2 and the like) changes nothing;
// - "\e[2J" (and "\e*") clear the screen and home the cursor, "\e[K" clears
//   to the end of the line, "\e[ROW;COLH" (or f) moves the cursor, "\e[nA",
//   B, C and D move it by n, "\e[s" and "\e[u" save and restore it; every
//   other complete sequence is left out, and a broken one (a byte that cannot
//   continue it) ends there, its next byte read as text.
//
// On DOS/V (set_dosv) the console is a DOS/V PC's, as DOSBox-X's DOS/V mode
// draws it: the colours are the VGA text palette's sixteen, light grey on
// black by default; "\e[>5h" and "\e[>5l" change nothing (the cursor stays);
// "\e[...m" takes 0 (or none) grey on black, 1 the bright half of the
// colour, 5 the bright half of the background, 7 black on grey, 30..37 a
// colour and 40..47 a background (red 1, green 2, blue 4), and leaves out the
// rest (the PC-9801's colours 16..23, underline and secret among them).
#pragma once

#include <iconv.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace front {

// The console's eight text colours, numbered by its attribute bits: red 1,
// blue 2, green 4 (0 black, 1 red, 2 blue, 3 magenta, 4 green, 5 yellow,
// 6 cyan, 7 white).
constexpr uint8_t kWhite = 7;
// Then, from kDosvColours on, the VGA text palette's sixteen by the PC's
// attribute numbers (blue 1, green 2, red 4, bright 8): DOS/V's.
constexpr uint8_t kDosvColours = 8;
constexpr uint8_t kDosvGrey = kDosvColours + 7;
constexpr int kTextColours = kDosvColours + 16;

struct TextAttributes {
    uint8_t colour = kWhite;
    uint8_t paper = 0;  // the background: black, but for DOS/V's 40..47
    bool reverse = false;
    bool underline = false;
    bool blink = false;
    bool secret = false;
    bool operator==(const TextAttributes&) const = default;
};

// What a cell shows: a character (a Unicode code point) and its attributes.
// A double-byte character fills two cells: the left one holds it (wide), the
// right one is its second half.
struct TextCell {
    enum class Part : uint8_t { single, wide, second_half };
    char32_t code = U' ';
    Part part = Part::single;
    TextAttributes attributes;
    bool operator==(const TextCell&) const = default;
};

class TextScreen {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    // The cells on the 640 x 400 display: 8 x 16 pixels each.
    static constexpr int kCellWidth = 8;
    static constexpr int kCellHeight = 16;
    static constexpr int kWidth = kColumns * kCellWidth;
    static constexpr int kHeight = kRows * kCellHeight;

    TextScreen();
    ~TextScreen();
    TextScreen(const TextScreen&) = delete;
    TextScreen& operator=(const TextScreen&) = delete;

    // The console's next bytes, in chunks of any size: a double-byte
    // character or a sequence cut by the end of a chunk waits for the next.
    void feed(std::string_view bytes);
    void put(uint8_t byte);
    // The console's meaning of the bytes: a DOS/V PC's or (the default) the
    // PC-9801's, from the next byte on.
    void set_dosv(bool dosv);

    const TextCell& cell(int row, int column) const { return cells_[index(row, column)]; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    bool cursor_visible() const { return cursor_visible_; }
    // A row's characters in UTF-8, each double-byte character once, without
    // the blanks at its end.
    std::string row_text(int row) const;
    // Goes up at every change of what the screen shows, so that a display
    // draws it again only when it has changed.
    uint64_t changes() const { return changes_; }
    // What `from` shows (its cells, the cursor and its changes), for a
    // display that draws it elsewhere; what it is still decoding stays there.
    void copy_shown(const TextScreen& from);

private:
    static size_t index(int row, int column) {
        return static_cast<size_t>(row) * kColumns + static_cast<size_t>(column);
    }
    void text_byte(uint8_t byte);
    void second_byte(uint8_t byte);
    void escape_byte(uint8_t byte);
    void sequence_done(uint8_t final_byte);
    void attributes(std::string_view parameters);
    void dosv_attributes(std::string_view parameters);
    TextAttributes plain() const;
    void write(char32_t code, bool wide);
    void line_feed();
    void clear(int from, int to);  // cells [from, to) in reading order
    char32_t decode_pair(uint8_t lead, uint8_t trail);
    void move_to(int row, int column);

    std::array<TextCell, kColumns * kRows> cells_;
    int row_ = 0, column_ = 0;
    int saved_row_ = 0, saved_column_ = 0;
    bool cursor_visible_ = true;
    bool dosv_ = false;
    TextAttributes attributes_;
    uint64_t changes_ = 0;
    uint8_t lead_ = 0;    // a lead byte waiting for its second byte, or 0
    std::string escape_;  // ESC and the bytes after it so far, or empty
    iconv_t cp932_;       // code page 932 to UTF-32; (iconv_t)-1 if unavailable
};

}  // namespace front
