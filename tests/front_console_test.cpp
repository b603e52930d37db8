// The console as the terminal shows it: code page 932 text, the PC-9801
// console's sequences in xterm terms, and chunks that cut a character or a
// sequence in two.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "front/display/console_text.h"

namespace {

using front::ConsoleDecoder;

const std::string kBad = "\uFFFD";

std::string decode(std::string_view bytes) {
    ConsoleDecoder decoder;
    std::string text = decoder.feed(bytes);
    text += decoder.finish();
    return text;
}

// True when `text` is whole UTF-8: no stray continuation byte, no cut
// sequence, no overlong form or surrogate.
bool is_whole_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = byte < 0x80                   ? 1
                        : byte >= 0xC2 && byte < 0xE0 ? 2
                        : byte >= 0xE0 && byte < 0xF0 ? 3
                        : byte >= 0xF0 && byte < 0xF5 ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        char32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

struct Case {
    std::string_view bytes;
    std::string_view text;
};

TEST(ConsoleDecoder, every_face_of_the_program_reads_as_on_the_console) {
    const Case faces[] = {
        {"\xA5\x20\xA5\x29", "･ ･)"}, {"\xA5\x2E\xA5\x29", "･.･)"}, {"\x5E\xA1\x5E\x29", "^｡^)"},
        {"\x7E\xA1\x7E\x29", "~｡~)"}, {"\xDF\xA1\xDF\x29", "ﾟ｡ﾟ)"}, {"\xA5\x6F\xA5\x29", "･o･)"},
        {"\x5E\x6F\x5E\x29", "^o^)"}, {"\xDF\x4F\xDF\x29", "ﾟOﾟ)"}, {"\x7E\x4F\x7E\x29", "~O~)"},
        {"\x3B\x4F\x3B\x29", ";O;)"},
    };
    for (const Case& face : faces) {
        EXPECT_EQ(decode(face.bytes), face.text);
    }
}

TEST(ConsoleDecoder, code_page_932_characters) {
    const Case cases[] = {
        {"\x5C\x7E", "\\~"},  // as the PC console shows them, not yen and overline
        {"\xA1\xA6\xB1\xDD\xDE\xDF", "｡ｦｱﾝﾞﾟ"},  // the half-width katakana, both ends
        {"\x82\xA0", "あ"},
        {"\x81\x60\x81\xA6", "～※"},   // as in the usage screen
        {"\x83\x5C\x95\x5C", "ソ表"},  // 5Ch as a second byte is no backslash
        {"\x8B\x4E\x93\xAE\x96\x40 A>warbloom", "起動法 A>warbloom"},
        {"\x87\x40\xFB\xFC", "①髙"},           // NEC and IBM extensions of the code page
        {"face\r\n\a\b\t", "face\r\n\a\b\t"},  // control bytes pass
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.text);
    }
}

TEST(ConsoleDecoder, bytes_that_are_no_character_show_as_replacement) {
    const std::string cases[][2] = {
        {"\x80", kBad},
        {"\xA0", kBad},
        {"\xFD\xFE\xFF", kBad + kBad + kBad},
        {"\x82\r\n", kBad + "\r\n"},          // a stray lead byte keeps the line end
        {"\x82\xFD", kBad + kBad},            // no second byte: both bad
        {"\x85\x40", kBad + "@"},             // an unassigned pair: its ASCII byte stays
        {"\x82\x1B[21m", kBad + "\x1B[33m"},  // a lead byte before a sequence
        {"a\x82", "a" + kBad},                // cut off by the end of the stream
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c[0]), c[1]) << "bytes: " << c[0];
    }
}

TEST(ConsoleDecoder, on_dosv_only_the_pc_consoles_own_sequences_reach_the_terminal) {
    const Case cases[] = {
        {"\x1B[>5ha\x1B[>5l", "a"},       // no cursor sequence on DOS/V
        {"\x1B[21mb\x1B[m", "b\x1B[0m"},  // nor the PC-9801's colours
        {"\x1B[1;33;44m\x1B[5;7m", "\x1B[1;33;44m\x1B[5;7m"},
        {"\x1B[4;8;2m", ""},  // what the console does not show
    };
    for (const Case& c : cases) {
        ConsoleDecoder decoder;
        decoder.set_dosv(true);
        EXPECT_EQ(decoder.feed(c.bytes) + decoder.finish(), c.text) << c.bytes.substr(1);
    }
}

TEST(ConsoleDecoder, console_sequences_become_terminal_sequences) {
    const Case cases[] = {
        {"\x1B[>5h", "\x1B[?25l"},  // text cursor off
        {"\x1B[>5l", "\x1B[?25h"},  // and on
        {"\x1B[21m", "\x1B[33m"},   // the credits' attribute: yellow
        {"\x1B[m", "\x1B[0m"},
        {"\x1B[0m", "\x1B[0m"},
        {"\x1B[16m\x1B[17m\x1B[18m\x1B[19m", "\x1B[30m\x1B[31m\x1B[34m\x1B[35m"},
        {"\x1B[20m\x1B[22m\x1B[23m", "\x1B[32m\x1B[36m\x1B[37m"},
        {"\x1B[1;4;5;7;8m", "\x1B[1;4;5;7;8m"},
        {"\x1B[7;21m", "\x1B[7;33m"},
        {"\x1B[31m\x1B[37m", "\x1B[31m\x1B[37m"},  // the ANSI colours mean the same
        {"\x1B[41m", "\x1B[7;31m"},                // reversed red: red cell, dark text
        {"\x1B[;21m", "\x1B[0;33m"},               // an empty parameter is 0
        {"\x1B[2m\x1B[2;21m", "\x1B[33m"},         // no vertical line on a terminal
        {"\x1B[99999999999999999999m", ""},
        // Everything else as it stands.
        {"\x1B[2J\x1B[12;5H\x1B[>1h\x1B[?25l", "\x1B[2J\x1B[12;5H\x1B[>1h\x1B[?25l"},
        {"\x1B[21:1m", "\x1B[21:1m"},
        {"\x1B"
         "7\x1B(B\x1B=",
         "\x1B"
         "7\x1B(B\x1B="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.text) << "bytes: " << c.bytes.substr(1);
    }
}

// NO_COLOR: no colour reaches the terminal; the other attributes do.
TEST(ConsoleDecoder, with_the_colours_off_only_the_other_attributes_stay) {
    const Case cases[] = {
        {"\x1B[21mthanks\x1B[m", "thanks\x1B[0m"},  // the credits' line
        {"\x1B[16m\x1B[23m\x1B[31m\x1B[37m", ""},
        {"\x1B[1;4;5;7;8m", "\x1B[1;4;5;7;8m"},
        {"\x1B[7;21m", "\x1B[7m"},
        {"\x1B[41m", "\x1B[7m"},  // a reversed colour: reverse video
        {"\x1B[>5h", "\x1B[?25l"},
    };
    for (const Case& c : cases) {
        front::ConsoleDecoder decoder;
        decoder.set_colour(false);
        EXPECT_EQ(decoder.feed(c.bytes), c.text) << "bytes: " << c.bytes.substr(1);
    }
    for (const char* value : {"1", "", static_cast<const char*>(nullptr)}) {
        if (value != nullptr) {
            ::setenv("NO_COLOR", value, 1);
        } else {
            ::unsetenv("NO_COLOR");
        }
        EXPECT_EQ(front::colour_wanted(), value == nullptr || value[0] == 0)
            << (value != nullptr ? value : "(unset)");
    }
}

TEST(ConsoleDecoder, broken_sequences_show_their_bytes) {
    const std::string cases[][2] = {
        {"\x1B[21\r\n", kBad + "[21\r\n"},
        {"\x1B[\x82\xA0", kBad + "[あ"},
        {"\x1B\x1B[m", kBad + "\x1B[0m"},
        {"\x1B]0;title\a", kBad + "]0;title\a"},  // would swallow text up to the BEL
        {"\x1B[>5", kBad + "[>5"},                // cut off by the end of the stream
        {"\x1B", kBad},
        {"\x1B[" + std::string(40, '1') + "m", kBad + "[" + std::string(40, '1') + "m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c[0]), c[1]) << "bytes: " << c[0].substr(1);
    }
}

// The closing lines and a few faces, with every kind of character and sequence.
const std::string kSession =
    "\x1B[>5h\xA5\x20\xA5\x29\xDF\xA1\xDF\x29\r\n\x1B[>5l\r\n"
    "\x82\xA0\x95\x5C\x81\x60 warbloom\r\n\x1B[21m(c) 1993\x1B[m\r\n";
const std::string kSessionText =
    "\x1B[?25l･ ･)ﾟ｡ﾟ)\r\n\x1B[?25h\r\n"
    "あ表～ warbloom\r\n\x1B[33m(c) 1993\x1B[0m\r\n";

TEST(ConsoleDecoder, a_cut_between_two_writes_changes_nothing) {
    ASSERT_EQ(decode(kSession), kSessionText);
    for (size_t cut = 0; cut <= kSession.size(); ++cut) {
        ConsoleDecoder decoder;
        const std::string first = decoder.feed(std::string_view(kSession).substr(0, cut));
        const std::string second = decoder.feed(std::string_view(kSession).substr(cut));
        EXPECT_TRUE(is_whole_utf8(first)) << "cut at " << cut;
        EXPECT_EQ(first + second, kSessionText) << "cut at " << cut;
        EXPECT_FALSE(decoder.pending());
    }
}

TEST(ConsoleDecoder, byte_by_byte_writes_hold_a_character_until_it_is_whole) {
    ConsoleDecoder decoder;
    EXPECT_EQ(decoder.feed("\x82"), "");
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.feed("\xA0"), "あ");
    EXPECT_EQ(decoder.feed("\x1B"), "");
    EXPECT_EQ(decoder.feed("["), "");
    EXPECT_EQ(decoder.feed(">5"), "");
    EXPECT_EQ(decoder.feed("h"), "\x1B[?25l");
    EXPECT_FALSE(decoder.pending());

    std::string text;
    for (char byte : kSession) {
        const std::string part = decoder.feed(std::string_view(&byte, 1));
        EXPECT_TRUE(is_whole_utf8(part));
        text += part;
    }
    EXPECT_EQ(text + decoder.finish(), kSessionText);
}

TEST(ConsoleDecoder, finish_flushes_and_starts_afresh) {
    ConsoleDecoder decoder;
    EXPECT_EQ(decoder.feed("ok\x82"), "ok");
    EXPECT_EQ(decoder.finish(), kBad);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.finish(), "");
    EXPECT_EQ(decoder.feed("\xA0"), kBad);  // no lead byte waits for it
    EXPECT_EQ(decoder.finish(), "");
    EXPECT_EQ(decoder.feed("\xA5\x29"), "･)");
}

TEST(ConsoleDecoder, any_two_bytes_come_out_as_whole_utf8) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const char bytes[] = {static_cast<char>(first), static_cast<char>(second)};
            const std::string text = decode(std::string_view(bytes, 2));
            ASSERT_TRUE(is_whole_utf8(text)) << first << " " << second;
            ASSERT_FALSE(text.empty()) << first << " " << second;
        }
    }
}

}  // namespace
