// The terminal's bytes parsed into keys and xterm mouse reports, and those
// into the machine's keyboard buffer and mouse.
#include "front/input/term_input.h"

#include <vector>

namespace front {
namespace {

constexpr uint8_t kEscape = 0x1B;

// Report codes: the low two bits name the button (0 left, 1 middle, 2 right,
// 3 none), 32 marks motion, 64 and 128 the wheel and the extra buttons.
constexpr int kButtonBits = 3;
constexpr int kMotion = 32;
constexpr int kWheelOrExtra = 64 | 128;
constexpr int kLeft = 0;
constexpr int kMiddle = 1;
constexpr int kRight = 2;
constexpr int kNone = 3;

// The terminal's private mode for mouse reports in pixels.
constexpr int kPixelMode = 1016;

// Numbers separated by ';' (at most 7 digits each). False on anything else.
bool numbers(std::string_view s, std::vector<int>& out) {
    out.clear();
    int v = 0;
    int digits = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ';') {
            if (digits == 0) {
                return false;
            }
            out.push_back(v);
            v = 0;
            digits = 0;
        } else if (s[i] >= '0' && s[i] <= '9' && digits < 7) {
            v = v * 10 + (s[i] - '0');
            ++digits;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

TermInput::TermInput(host::Machine& machine)
    : machine_(machine), pc98_(host::is_pc98(machine.kind())) {}

void TermInput::set_window(const WindowSize& window) {
    if (window.cols != window_.cols || window.rows != window_.rows ||
        window.xpixels != window_.xpixels || window.ypixels != window_.ypixels) {
        window_ = window;
        remainder_x_ = remainder_y_ = 0;  // fractions of the old scale
    }
}

void TermInput::emit(const TraceEvent& e) {
    if (sink_) {
        sink_(e);
    } else {
        apply_event(e, machine_);
    }
}

void TermInput::key(uint8_t byte) {
    emit(TraceEvent::typed(byte));
}

void TermInput::key(NamedKey k) {
    for (uint8_t byte : key_bytes(k, pc98_)) {
        key(byte);
    }
}

void TermInput::feed(std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        switch (state_) {
            case State::ground:
                ground(byte);
                break;
            case State::escape:
                if (byte == '[') {
                    state_ = State::csi;
                    sequence_.clear();
                    overlong_ = false;
                } else if (byte == 'O') {
                    state_ = State::ss3;
                } else if (byte == kEscape) {
                    key(kEscape);  // the first was the Escape key; this one may begin a sequence
                } else {
                    key(kEscape);  // Escape, then the key (how Alt with a key arrives)
                    state_ = State::ground;
                    ground(byte);
                }
                break;
            case State::csi:
                if (byte >= 0x20 && byte <= 0x3F) {
                    if (sequence_.size() < kMaxSequence) {
                        sequence_ += static_cast<char>(byte);
                    } else {
                        overlong_ = true;
                    }
                } else if (byte >= 0x40 && byte <= 0x7E) {
                    state_ = State::ground;
                    if (byte == 'M' && sequence_.empty()) {
                        state_ = State::x10;  // three bytes follow: button, column, row
                    } else if (!overlong_) {
                        csi_done(byte);
                    }
                } else {
                    state_ = State::ground;  // not a sequence after all
                    ground(byte);
                }
                break;
            case State::ss3:
                state_ = State::ground;
                if (byte >= 0x40 && byte <= 0x7E) {
                    cursor_key(byte);
                } else {
                    ground(byte);
                }
                break;
            case State::x10:
                sequence_ += static_cast<char>(byte);
                if (sequence_.size() == 3) {
                    state_ = State::ground;
                    auto at = [this](size_t i) { return static_cast<uint8_t>(sequence_[i]) - 32; };
                    mouse_report(at(0), at(1), at(2), false);
                }
                break;
        }
    }
}

void TermInput::expire_escape() {
    if (state_ == State::escape) {
        state_ = State::ground;
        key(kEscape);
    }
}

void TermInput::ground(uint8_t byte) {
    if (byte == kEscape) {
        state_ = State::escape;
    } else if (byte == 0x7F) {
        key(NamedKey::backspace);
    } else {
        key(byte);
    }
}

void TermInput::csi_done(uint8_t final_byte) {
    std::vector<int> n;
    const std::string_view s = sequence_;
    if ((final_byte == 'M' || final_byte == 'm') && s.starts_with('<')) {
        if (numbers(s.substr(1), n) && n.size() == 3) {
            mouse_report(n[0], n[1], n[2], final_byte == 'm');
        }
    } else if (final_byte == 'y' && s.starts_with('?') && s.ends_with('$')) {
        // The answer to the mode query: ESC [ ? mode ; state $ y, the state 1
        // (set) or 3 (always set) when the mode is on.
        if (numbers(s.substr(1, s.size() - 2), n) && n.size() == 2 && n[0] == kPixelMode) {
            const bool on = n[1] == 1 || n[1] == 3;
            if (on != pixel_reports_) {
                pixel_reports_ = on;
                have_position_ = false;  // positions in other units from now on
                remainder_x_ = remainder_y_ = 0;
            }
        }
    } else if (final_byte == 'c' && s.starts_with('?')) {
        ++device_answers_;  // the device attributes: the last answer
    } else if (final_byte >= 'A' && final_byte <= 'D' && (s.empty() || numbers(s, n))) {
        cursor_key(final_byte);  // with or without modifiers
    }
}

void TermInput::cursor_key(uint8_t final_byte) {
    // The final bytes of the cursor keys' sequences.
    static constexpr NamedKey kCursors[] = {NamedKey::up, NamedKey::down, NamedKey::right,
                                            NamedKey::left};
    if (final_byte >= 'A' && final_byte <= 'D') {
        key(kCursors[final_byte - 'A']);
    }
}

void TermInput::mouse_report(int code, int x, int y, bool release) {
    if ((code & kWheelOrExtra) != 0) {
        return;
    }
    // How many units of the report the window is across and down.
    unsigned cols = window_.cols != 0 ? window_.cols : 80;
    unsigned rows = window_.rows != 0 ? window_.rows : 25;
    unsigned across = cols;
    unsigned down = rows;
    if (pixel_reports_) {
        across = window_.xpixels != 0 ? window_.xpixels : cols * 8;
        down = window_.ypixels != 0 ? window_.ypixels : rows * 16;
    }
    if (have_position_) {
        const int dx = pointer_counts(x - last_x_, kScreenCountsAcross, across, remainder_x_);
        const int dy = pointer_counts(y - last_y_, kScreenCountsDown, down, remainder_y_);
        if (dx != 0 || dy != 0) {
            emit(TraceEvent::moved(dx, dy));
        }
    }
    have_position_ = true;
    last_x_ = x;
    last_y_ = y;

    bool left = left_;
    bool right = right_;
    const int button = code & kButtonBits;
    if ((code & kMotion) != 0) {
        // A motion report names the first button held, left before right.
        left = button == kLeft;
        if (button == kRight) {
            right = true;
        } else if (button == kNone) {
            right = false;
        }
    } else if (release) {
        left = left && button != kLeft;
        right = right && button != kRight;
    } else if (button == kNone) {
        left = right = false;  // the older reports' release: of every button
    } else if (button != kMiddle) {
        left = left || button == kLeft;
        right = right || button == kRight;
    }
    if (left != left_ || right != right_) {
        left_ = left;
        right_ = right;
        emit(TraceEvent::buttons_held(left, right));
    }
}

}  // namespace front
