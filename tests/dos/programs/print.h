// Plain ASCII output for the DOS test programs, through plat_stdout_write.
#pragma once

#include <stdint.h>

void print(const char* text);
void print_hex(uint32_t value, int digits);
void print_dec(uint32_t value);
// " name=value" pieces of a result line.
void print_field_hex(const char* name, uint32_t value, int digits);
void print_field_dec(const char* name, uint32_t value);
void print_field(const char* name, const char* value);

// A decimal number of seconds on the command line, 1 to 60; anything else is 0.
uint16_t parse_seconds(const char* text);
