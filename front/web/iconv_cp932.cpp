// Code page 932 to UTF-32LE through iconv, for the web build: Emscripten's C
// library has no CP932 (its Shift-JIS lacks Microsoft's extensions and maps a
// few characters otherwise), so the page links this conversion in its place,
// and the text screen (front/display/textscreen.h) decodes the console's double-byte
// characters as on Linux. Only that one conversion opens; a character is a
// single byte (ASCII, the half-width katakana) or a lead byte and a second
// byte from the table that tools/web_cp932.py writes.
#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <cstdint>

extern const uint16_t kCp932Pairs[60][189];

namespace {

int g_handle;  // the one conversion's handle: its address

// The code point of the character at `in` (`left` bytes there), its length
// in `used`; 0 with used 0 when it is cut short, -1 when it is no character.
long decode(const unsigned char* in, size_t left, size_t& used) {
    const unsigned char b = in[0];
    if (b < 0x80) {
        used = 1;
        return b;
    }
    if (b >= 0xA1 && b <= 0xDF) {
        used = 1;
        return 0xFF61 + (b - 0xA1);  // half-width katakana
    }
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead) {
        return -1;
    }
    if (left < 2) {
        used = 0;
        return 0;
    }
    const unsigned char t = in[1];
    if (t < 0x40 || t > 0xFC) {
        return -1;
    }
    const int row = b <= 0x9F ? b - 0x81 : b - 0xE0 + 31;
    const uint16_t code = kCp932Pairs[row][t - 0x40];
    if (code == 0) {
        return -1;
    }
    used = 2;
    return code;
}

}  // namespace

extern "C" {

iconv_t iconv_open(const char* to, const char* from) {
    if (strcmp(to, "UTF-32LE") != 0 || strcmp(from, "CP932") != 0) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return reinterpret_cast<iconv_t>(&g_handle);
}

int iconv_close(iconv_t) {
    return 0;
}

size_t iconv(iconv_t, char** in, size_t* in_left, char** out, size_t* out_left) {
    if (in == nullptr || *in == nullptr) {
        return 0;  // no shift state to reset
    }
    while (*in_left > 0) {
        size_t used = 0;
        const long code = decode(reinterpret_cast<const unsigned char*>(*in), *in_left, used);
        if (code < 0) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        if (used == 0) {
            errno = EINVAL;  // a lead byte at the end: its second byte comes later
            return static_cast<size_t>(-1);
        }
        if (*out_left < 4) {
            errno = E2BIG;
            return static_cast<size_t>(-1);
        }
        unsigned char* o = reinterpret_cast<unsigned char*>(*out);
        o[0] = static_cast<unsigned char>(code);
        o[1] = static_cast<unsigned char>(code >> 8);
        o[2] = 0;
        o[3] = 0;
        *out += 4;
        *out_left -= 4;
        *in += used;
        *in_left -= used;
    }
    return 0;
}

}  // extern "C"
