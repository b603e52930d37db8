// The program's lines on standard error: escaped text and the first output
// that failed.
#include "front/report.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace front {

std::atomic<bool> report_flags::output_failed{false};

namespace {
std::string g_last_told;
}  // namespace

void tell_user(std::string_view line) {
    g_last_told.assign(line);
    std::string out = "warbloom: ";
    out += line;
    out += '\n';
    std::fputs(out.c_str(), stderr);
}

const std::string& last_told() {
    return g_last_told;
}

void forget_told() {
    g_last_told.clear();
}

namespace {

// The length of the valid UTF-8 sequence of a printable character at the
// start of `s`, or 0.
size_t utf8_length(std::string_view s) {
    const auto b = static_cast<uint8_t>(s[0]);
    if (b >= 0x20 && b < 0x7F) {
        return 1;
    }
    size_t n = 0;
    uint32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < n) {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        const auto t = static_cast<uint8_t>(s[i]);
        if ((t & 0xC0) != 0x80) {
            return 0;
        }
        c = c << 6 | (t & 0x3Fu);
    }
    const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    const bool c1 = c >= 0x80 && c < 0xA0;  // control characters too
    if (overlong || surrogate || c1 || c > 0x10FFFF) {
        return 0;
    }
    return n;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (text[0] == '\\') {
            out += "\\\\";
            text.remove_prefix(1);
            continue;
        }
        const size_t n = utf8_length(text);
        if (n == 0) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<uint8_t>(text[0]));
            out += hex;
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
        }
    }
    return out;
}

void report_output_failure(std::string_view what, std::string_view reason) {
    if (report_flags::output_failed.exchange(true)) {
        return;
    }
    const std::string line = "warbloom: " + std::string(what) + ": " + std::string(reason) + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // nowhere to say it: the exit status still does
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

void write_all(int fd, std::string_view s, const char* what, bool& failed) {
    while (!s.empty() && !failed) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed = true;
            report_output_failure(what, std::strerror(n < 0 ? errno : ENOSPC));
            return;
        }
        s.remove_prefix(static_cast<size_t>(n));
    }
}

void forget_output_failure() {
    report_flags::output_failed.store(false);
}

}  // namespace front
