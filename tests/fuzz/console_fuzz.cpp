// Fuzzing the console decoder: any bytes as what the program writes to the
// console (the first byte says where the stream is cut in two). Decoded
// whole or in two pieces it gives the same terminal text, and that text is
// valid UTF-8 with no string control that would make a terminal swallow
// what follows; after finish() nothing waits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "front/display/console_text.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        size_t n = b < 0x80                 ? 1
                   : b >= 0xC2 && b <= 0xDF ? 2
                   : b >= 0xE0 && b <= 0xEF ? 3
                   : b >= 0xF0 && b <= 0xF4 ? 4
                                            : 0;
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

std::string decode(std::string_view bytes, size_t cut) {
    front::ConsoleDecoder d;
    std::string out = d.feed(bytes.substr(0, cut));
    out += d.feed(bytes.substr(cut));
    out += d.finish();
    if (d.pending()) {
        fail("something waits after finish()");
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    const std::string whole = decode(bytes, 0);
    if (decode(bytes, cut) != whole) {
        fail("the text differs when the stream is cut in two");
    }
    if (!valid_utf8(whole)) {
        fail("the terminal text is not UTF-8");
    }
    for (size_t at = whole.find('\x1b'); at != std::string::npos; at = whole.find('\x1b', at + 1)) {
        const char next = at + 1 < whole.size() ? whole[at + 1] : 0;
        if (next == 'P' || next == 'X' || next == ']' || next == '^' || next == '_') {
            fail("a string control reaches the terminal");
        }
    }
    return 0;
}
