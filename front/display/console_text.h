// The console as a terminal shows it: the bytes the program writes to the
// PC-9801 console (Shift-JIS text, code page 932, with the console's escape
// sequences) turned into UTF-8 text and xterm sequences.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace front {

// Decodes a stream of console bytes that arrives in chunks of any size. What
// each call returns is whole: complete UTF-8 characters and complete escape
// sequences, so it can be written to the terminal at once. A double-byte
// character or an escape sequence cut by the end of a chunk waits for the next.
//
// Text:
// - ASCII as it stands, 5Ch and 7Eh included ("\" and "~", as the PC console
//   shows them), control bytes too (CR, LF, BS, BEL ...);
// - A1h..DFh, the half-width katakana, as U+FF61..U+FF9F;
// - double-byte characters (lead 81h..9Fh or E0h..FCh) through code page 932;
// - every byte that is no character (80h, A0h, FDh..FFh, a lead byte without a
//   valid second byte, a pair the code page leaves unassigned) as U+FFFD. A
//   second byte that is ASCII is not swallowed by a broken pair: it is decoded
//   again on its own, so a line end after a stray lead byte stays a line end.
//
// Escape sequences:
// - "\e[>5h" and "\e[>5l" (text cursor off and on) become "\e[?25l" and
//   "\e[?25h";
// - attributes ("\e[...m") are translated parameter by parameter: the colours
//   16..23 (black, red, blue, magenta, green, yellow, cyan, white in the
//   console's own order) become the terminal's foregrounds 30..37, the
//   reversed colours 40..47 become reverse video in that colour, 0, 1, 4, 5,
//   7, 8 and 30..37 mean the same on both, and parameters the console does not
//   have (vertical line and the like) are left out; "\e[m" is a reset;
//   with the colours off (set_colour), every colour is left out and a
//   reversed colour is plain reverse video;
// - every other complete sequence passes through unchanged;
// - a broken one (a byte that cannot continue it, or one too long) shows its
//   ESC as U+FFFD and the bytes after it as text, and so do the string
//   controls (ESC P, X, ], ^, _) that the console does not have, which would
//   make the terminal swallow what follows;
// - in plain text (set_plain), every complete sequence is left out;
// - on DOS/V (set_dosv), as a DOS/V PC's console means them: "\e[>5h" and
//   "\e[>5l" are left out (the cursor stays), and of the attributes only 0,
//   1, 5, 7, 30..37 and 40..47 pass (the colours off: 0, 1, 5 and 7).
class ConsoleDecoder {
public:
    ConsoleDecoder();
    ~ConsoleDecoder();
    ConsoleDecoder(const ConsoleDecoder&) = delete;
    ConsoleDecoder& operator=(const ConsoleDecoder&) = delete;

    // Decodes the next chunk; returns the terminal text completed by it.
    std::string feed(std::string_view bytes);
    // Ends the stream: a lead byte still waiting comes out as U+FFFD, an
    // unfinished escape sequence as U+FFFD and its bytes as text. The decoder
    // then starts afresh.
    std::string finish();
    // The colours on (the default) or off, as NO_COLOR asks (colour_wanted).
    void set_colour(bool on) { colour_ = on; }
    // Plain text, for an output that is no terminal (a pipe, a file): every
    // escape sequence is left out, so the text holds no ESC byte.
    void set_plain(bool on) { plain_ = on; }
    // A DOS/V PC's console (see above), or the PC-9801's (the default).
    void set_dosv(bool on) { dosv_ = on; }
    // True while a lead byte or part of an escape sequence waits for more.
    bool pending() const { return lead_ != 0 || !escape_.empty(); }

private:
    void take(unsigned char byte, std::string& out);
    void take_second(unsigned char byte, std::string& out);
    void take_escape(unsigned char byte, std::string& out);
    void break_escape(std::string& out);
    void decode_pair(unsigned char lead, unsigned char trail, std::string& out);

    iconv_t cp932_;           // code page 932 to UTF-8; (iconv_t)-1 if unavailable
    unsigned char lead_ = 0;  // a lead byte waiting for its second byte, or 0
    std::string escape_;      // ESC and the bytes after it so far, or empty
    bool colour_ = true;
    bool plain_ = false;
    bool dosv_ = false;
};

// False when the environment's NO_COLOR is set and not empty: the terminal
// is then shown no colours.
bool colour_wanted();

}  // namespace front
