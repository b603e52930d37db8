// The PC-9801 text screen: the console's bytes into cells, the cursor and the
// attributes (see textscreen.h).
#include "front/display/textscreen.h"

#include <algorithm>

#include "front/display/console_bytes.h"

namespace front {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr char32_t kReplacement = 0xFFFD;

// The numbers of a parameter list ("1;;23"); an empty one is 0. False for a
// list that holds anything but digits and ';'.
template <typename Each>
bool for_each_parameter(std::string_view list, Each each) {
    if (list.find_first_not_of("0123456789;") != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = std::min(list.find(';', start), list.size());
        int value = 0;
        for (size_t i = start; i < end && value < 1000; ++i) {
            value = value * 10 + (list[i] - '0');  // saturates: no such parameter
        }
        each(value);
        start = end + 1;
    }
    return true;
}

}  // namespace

TextScreen::TextScreen() : cp932_(iconv_open("UTF-32LE", "CP932")) {}

TextScreen::~TextScreen() {
    if (cp932_ != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(cp932_);
    }
}

void TextScreen::copy_shown(const TextScreen& from) {
    cells_ = from.cells_;
    row_ = from.row_;
    column_ = from.column_;
    cursor_visible_ = from.cursor_visible_;
    changes_ = from.changes_;
}

void TextScreen::set_dosv(bool dosv) {
    dosv_ = dosv;
    attributes_ = plain();
}

TextAttributes TextScreen::plain() const {
    TextAttributes a;
    if (dosv_) {
        a.colour = kDosvGrey;
    }
    return a;
}

void TextScreen::feed(std::string_view bytes) {
    for (char c : bytes) {
        put(static_cast<uint8_t>(c));
    }
}

void TextScreen::put(uint8_t byte) {
    if (!escape_.empty()) {
        escape_byte(byte);
    } else if (lead_ != 0) {
        second_byte(byte);
    } else {
        text_byte(byte);
    }
}

void TextScreen::text_byte(uint8_t byte) {
    if (byte == kEsc) {
        escape_ += static_cast<char>(byte);
    } else if (byte == '\r') {
        move_to(row_, 0);
    } else if (byte == '\n') {
        line_feed();
    } else if (byte == '\b') {
        move_to(row_, std::max(column_ - 1, 0));
    } else if (byte == '\t') {
        move_to(row_, std::min((column_ / 8 + 1) * 8, kColumns - 1));
    } else if (byte < 0x20 || byte == 0x7F) {
        // no mark on the screen
    } else if (byte < 0x80) {
        write(byte, false);
    } else if (half_width_katakana(byte) != 0) {
        write(half_width_katakana(byte), false);
    } else if (is_lead_byte(byte)) {
        lead_ = byte;
    } else {
        write(kReplacement, false);
    }
}

void TextScreen::second_byte(uint8_t byte) {
    const uint8_t lead = lead_;
    lead_ = 0;
    const char32_t code = is_trail_byte(byte) ? decode_pair(lead, byte) : kReplacement;
    if (code != kReplacement) {
        write(code, true);
        return;
    }
    write(kReplacement, false);
    if (byte < 0x80) {
        text_byte(byte);  // an ASCII second byte is a character of its own
    }
}

char32_t TextScreen::decode_pair(uint8_t lead, uint8_t trail) {
    if (cp932_ == reinterpret_cast<iconv_t>(-1)) {
        return kReplacement;
    }
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8];
    char* in_next = in;
    size_t in_left = sizeof in;
    char* out_next = reinterpret_cast<char*>(out);
    size_t out_left = sizeof out;
    if (iconv(cp932_, &in_next, &in_left, &out_next, &out_left) == static_cast<size_t>(-1) ||
        in_left != 0 || sizeof out - out_left != 4) {
        iconv(cp932_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return kReplacement;
    }
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

void TextScreen::escape_byte(uint8_t byte) {
    const bool control_sequence = escape_.size() >= 2 && escape_[1] == '[';
    if (escape_.size() == 1 && byte == '[') {
        escape_ += static_cast<char>(byte);
    } else if (escape_.size() == 1 && byte == '*') {
        escape_.clear();
        clear(0, kColumns * kRows);
        move_to(0, 0);
    } else if (control_sequence && byte >= 0x20 && byte <= 0x3F) {
        escape_ += static_cast<char>(byte);
        if (escape_.size() >= kMaxConsoleSequence) {
            escape_.clear();  // too long for a console sequence: left out
        }
    } else if (control_sequence && byte >= 0x40 && byte <= 0x7E) {
        sequence_done(byte);
        escape_.clear();
    } else if (!control_sequence && byte >= 0x20 && byte <= 0x7E) {
        // ESC, intermediates, a final byte: no sequence the screen shows
        escape_ += static_cast<char>(byte);
        if (byte >= 0x30 || escape_.size() >= kMaxConsoleSequence) {
            escape_.clear();
        }
    } else {
        escape_.clear();  // broken: the byte is read as text
        put(byte);
    }
}

void TextScreen::sequence_done(uint8_t final_byte) {
    const std::string_view body = std::string_view(escape_).substr(2);
    if (body == ">5" && (final_byte == 'h' || final_byte == 'l')) {
        if (dosv_) {
            return;  // no such sequence on DOS/V: the cursor stays
        }
        const bool visible = final_byte == 'l';
        if (visible != cursor_visible_) {
            cursor_visible_ = visible;
            ++changes_;
        }
        return;
    }
    if (final_byte == 'm') {
        if (dosv_) {
            dosv_attributes(body);
        } else {
            attributes(body);
        }
        return;
    }
    int values[2] = {0, 0};
    int count = 0;
    if (!for_each_parameter(body, [&](int v) {
            if (count < 2) {
                values[count] = v;
            }
            ++count;
        })) {
        return;  // private parameters: a sequence the screen does not show
    }
    const int n = std::max(values[0], 1);
    switch (final_byte) {
        case 'H':
        case 'f':
            move_to(std::clamp(values[0], 1, kRows) - 1, std::clamp(values[1], 1, kColumns) - 1);
            break;
        case 'A':
            move_to(std::max(row_ - n, 0), column_);
            break;
        case 'B':
            move_to(std::min(row_ + n, kRows - 1), column_);
            break;
        case 'C':
            move_to(row_, std::min(column_ + n, kColumns - 1));
            break;
        case 'D':
            move_to(row_, std::max(column_ - n, 0));
            break;
        case 'J':
            if (values[0] == 2) {
                clear(0, kColumns * kRows);
                move_to(0, 0);
            } else if (values[0] == 1) {
                clear(0, static_cast<int>(index(row_, column_)) + 1);
            } else {
                clear(static_cast<int>(index(row_, column_)), kColumns * kRows);
            }
            break;
        case 'K':
            if (values[0] == 2) {
                clear(static_cast<int>(index(row_, 0)), static_cast<int>(index(row_ + 1, 0)));
            } else if (values[0] == 1) {
                clear(static_cast<int>(index(row_, 0)), static_cast<int>(index(row_, column_)) + 1);
            } else {
                clear(static_cast<int>(index(row_, column_)), static_cast<int>(index(row_ + 1, 0)));
            }
            break;
        case 's':
            saved_row_ = row_;
            saved_column_ = column_;
            break;
        case 'u':
            move_to(saved_row_, saved_column_);
            break;
        default:
            break;  // a sequence the screen does not show
    }
}

void TextScreen::attributes(std::string_view parameters) {
    TextAttributes a = attributes_;
    for_each_parameter(parameters, [&](int value) {
        if (value == 0) {
            a = TextAttributes{};
        } else if (value == 4) {
            a.underline = true;
        } else if (value == 5) {
            a.blink = true;
        } else if (value == 7) {
            a.reverse = true;
        } else if (value == 8) {
            a.secret = true;
        } else if (value >= 16 && value <= 23) {
            a.colour = static_cast<uint8_t>(value - 16);
        } else if (value >= 30 && value <= 37) {
            a.colour = static_cast<uint8_t>(other_colour_order(value - 30));
        } else if (value >= 40 && value <= 47) {
            a.colour = static_cast<uint8_t>(other_colour_order(value - 40));
            a.reverse = true;
        }
    });
    attributes_ = a;
}

void TextScreen::dosv_attributes(std::string_view parameters) {
    // The colour and the background as the PC's attribute numbers (blue 1,
    // green 2, red 4, bright 8), after kDosvColours in the palette.
    constexpr uint8_t kBright = 8;
    uint8_t ink = static_cast<uint8_t>(attributes_.colour - kDosvColours);
    uint8_t paper =
        attributes_.paper == 0 ? 0 : static_cast<uint8_t>(attributes_.paper - kDosvColours);
    // A terminal's colour numbers (red 1, green 2, blue 4) in the PC's order.
    auto pc_colour = [](int c) {
        return static_cast<uint8_t>((c & 2) | ((c & 1) << 2) | ((c & 4) >> 2));
    };
    for_each_parameter(parameters, [&](int value) {
        if (value == 0) {
            ink = 7;
            paper = 0;
        } else if (value == 1) {
            ink = static_cast<uint8_t>(ink | kBright);
        } else if (value == 5) {
            paper = static_cast<uint8_t>(paper | kBright);
        } else if (value == 7) {
            ink = 0;
            paper = 7;
        } else if (value >= 30 && value <= 37) {
            ink = static_cast<uint8_t>((ink & kBright) | pc_colour(value - 30));
        } else if (value >= 40 && value <= 47) {
            paper = static_cast<uint8_t>((paper & kBright) | pc_colour(value - 40));
        }
    });
    attributes_.colour = static_cast<uint8_t>(kDosvColours + ink);
    // Black stays 0, the PC-9801's black too, so that blank cells are alike.
    attributes_.paper = paper == 0 ? 0 : static_cast<uint8_t>(kDosvColours + paper);
}

void TextScreen::write(char32_t code, bool wide) {
    if (wide && column_ == kColumns - 1) {
        move_to(row_, 0);  // does not fit: the next line, whole
        line_feed();
    }
    // A half of a double-byte character overwritten leaves its other half blank.
    const int width = wide ? 2 : 1;
    if (cells_[index(row_, column_)].part == TextCell::Part::second_half && column_ > 0) {
        cells_[index(row_, column_ - 1)] = TextCell{U' ', TextCell::Part::single, attributes_};
    }
    const int after = column_ + width;
    if (after < kColumns && cells_[index(row_, after)].part == TextCell::Part::second_half) {
        cells_[index(row_, after)] = TextCell{U' ', TextCell::Part::single, attributes_};
    }
    cells_[index(row_, column_)] =
        TextCell{code, wide ? TextCell::Part::wide : TextCell::Part::single, attributes_};
    if (wide) {
        cells_[index(row_, column_ + 1)] = TextCell{U' ', TextCell::Part::second_half, attributes_};
    }
    ++changes_;
    if (after >= kColumns) {
        column_ = 0;
        line_feed();
    } else {
        column_ = after;
    }
}

void TextScreen::line_feed() {
    if (row_ < kRows - 1) {
        move_to(row_ + 1, column_);
        return;
    }
    std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
    clear(static_cast<int>(index(kRows - 1, 0)), kColumns * kRows);
}

void TextScreen::clear(int from, int to) {
    const TextCell blank{U' ', TextCell::Part::single, attributes_};
    // A double-byte character cut by the edge of the cleared cells goes whole.
    if (from > 0 && from % kColumns != 0 &&
        cells_[static_cast<size_t>(from)].part == TextCell::Part::second_half) {
        --from;
    }
    if (to < kColumns * kRows && to % kColumns != 0 &&
        cells_[static_cast<size_t>(to)].part == TextCell::Part::second_half) {
        ++to;
    }
    std::fill(cells_.begin() + from, cells_.begin() + to, blank);
    ++changes_;
}

void TextScreen::move_to(int row, int column) {
    if (row != row_ || column != column_) {
        row_ = row;
        column_ = column;
        ++changes_;
    }
}

std::string TextScreen::row_text(int row) const {
    std::string text;
    size_t kept = 0;
    for (int column = 0; column < kColumns; ++column) {
        const TextCell& c = cell(row, column);
        if (c.part == TextCell::Part::second_half) {
            continue;
        }
        append_utf8(c.code, text);
        if (c.code != U' ') {
            kept = text.size();
        }
    }
    text.resize(kept);
    return text;
}

}  // namespace front
