// The driver's platform operations: console, standard output, keyboard and
// interrupt flag, each one DOS service or instruction.
#pragma once

#include <stdint.h>

// Every byte of a NUL-terminated string through DOS fast console output
// (interrupt 29h): it reaches the console device even when standard output
// is redirected, ESC sequences included.
void app_console_write(const char* text);
// The string, then a newline, on standard output (text mode).
void app_stdout_line(const char* text);
// True when a character is waiting (interrupt 21h, 0Bh); it stays there.
bool app_key_pressed(void);
// Discards the keys already typed (interrupt 21h, 0C00h).
void app_flush_keyboard(void);
void app_interrupts_off(void);
void app_interrupts_on(void);
