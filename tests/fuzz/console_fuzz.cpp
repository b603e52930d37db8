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
#include "tests/fuzz/fuzz_text.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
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
    if (!fuzz::valid_utf8(whole)) {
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
