// Start-up of the DOS program: the arguments of the command line, the
// static constructors, main, and the way out through plat_exit.
#include "system/dos/dosrt.h"

extern "C" {
// From tiny.ld.
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);
extern const volatile uint8_t __psp_cmd_tail[128];  // PSP:0080, length byte + text
extern const volatile uint16_t __psp_env_seg;       // PSP:002C
}

namespace {

enum {
    MAX_ARGS = 64,           // a 126-byte tail holds at most 63 arguments
    TAIL_SIZE = 127,         // bytes of text a command tail can hold
    PATH_SIZE = 128,         // bytes of argument 0, NUL included
    ENV_SCAN_LIMIT = 0x8000  // an environment never reaches this far
};

char cmd_text[TAIL_SIZE + 1];
char program_path[PATH_SIZE];
char* arg_vector[MAX_ARGS + 1];

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Splits the command tail into arguments: blanks separate them, double
// quotes group blanks into one and are dropped. The tail is copied first:
// it shares PSP:0080 with the default disk transfer area, which the first
// find-first overwrites.
int split_command_tail() {
    unsigned len = __psp_cmd_tail[0];
    if (len > TAIL_SIZE - 1)
        len = TAIL_SIZE - 1;
    for (unsigned i = 0; i < len; ++i) {
        char c = (char)__psp_cmd_tail[1 + i];
        if (c == '\r') {  // DOS ends the tail with CR
            len = i;
            break;
        }
        cmd_text[i] = c;
    }
    cmd_text[len] = 0;

    int argc = 1;
    char* in = cmd_text;
    char* out = cmd_text;  // unquoting in place: out never passes in
    for (;;) {
        while (is_blank(*in))
            ++in;
        if (!*in || argc == MAX_ARGS)
            break;
        arg_vector[argc++] = out;
        bool quoted = false;
        while (*in && (quoted || !is_blank(*in))) {
            if (*in == '"') {
                quoted = !quoted;
                ++in;
            } else {
                *out++ = *in++;
            }
        }
        if (*in)
            ++in;  // the blank that ended the argument
        *out++ = 0;
    }
    arg_vector[argc] = nullptr;
    return argc;
}

// Argument 0: DOS 3 and later put the program's full path after the
// environment strings: the empty string that ends them, a word count (1),
// then the path. An environment without strings is a single NUL.
void copy_program_path() {
    program_path[0] = 0;
    uint16_t env = __psp_env_seg;
    if (env == 0)
        return;
    uint16_t off = 0;
    while (plat_peekb(env, off) != 0) {  // each VAR=value string and its NUL
        while (plat_peekb(env, off) != 0 && off < ENV_SCAN_LIMIT)
            ++off;
        ++off;
        if (off >= ENV_SCAN_LIMIT)
            return;
    }
    ++off;  // the NUL that ends the strings
    if (plat_peekw(env, off) == 0)
        return;
    off = (uint16_t)(off + 2);
    for (unsigned i = 0; i < PATH_SIZE - 1; ++i) {
        char c = (char)plat_peekb(env, (uint16_t)(off + i));
        if (!c)
            break;
        program_path[i] = c;
        program_path[i + 1] = 0;
    }
}

}  // namespace

extern "C" [[noreturn]] DOS_CDECL void dos_start(void) {
    int argc = split_command_tail();
    copy_program_path();
    arg_vector[0] = program_path;
    for (auto ctor = __init_array_start; ctor != __init_array_end; ++ctor)
        (*ctor)();
    plat_exit(main(argc, arg_vector));
}

uint16_t dos_stack_used(void) {
    const char* p = __stack_bottom;
    while (p < __stack_top && *p == (char)DOS_STACK_MARK)
        ++p;
    return (uint16_t)(__stack_top - p);
}
