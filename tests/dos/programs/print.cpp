// Plain ASCII output for the DOS test programs (text, decimal and
// hexadecimal numbers, named fields), written through plat_stdout_write; and
// the seconds argument they share.
#include "print.h"

#include "system/platform.h"

void print(const char* text) {
    plat_stdout_write(text);
}

void print_hex(uint32_t value, int digits) {
    char text[9];
    if (digits > 8) {
        digits = 8;
    }
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[i] = "0123456789ABCDEF"[value & 15];
    }
    text[digits] = 0;
    print(text);
}

void print_dec(uint32_t value) {
    char text[11];
    int i = 10;
    text[i] = 0;
    do {
        text[--i] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    print(text + i);
}

static void print_name(const char* name) {
    print(" ");
    print(name);
    print("=");
}

void print_field_hex(const char* name, uint32_t value, int digits) {
    print_name(name);
    print_hex(value, digits);
}

void print_field_dec(const char* name, uint32_t value) {
    print_name(name);
    print_dec(value);
}

void print_field(const char* name, const char* value) {
    print_name(name);
    print(value);
}

uint16_t parse_seconds(const char* text) {
    uint16_t value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9' || value > 60) {
            return 0;
        }
        value = (uint16_t)(value * 10 + (*text - '0'));
    }
    return value <= 60 ? value : 0;
}
