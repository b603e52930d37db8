// Reading the command line: the usage screen, the speed digits, the file
// name and its kind, or the default song file beside the program.
#include "app/app.h"
#include "app/texts.h"
#include "system/sysops.h"

static bool same_text(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The NUL that ends `s`.
static const char* end_of(const char* s) {
    while (*s != 0) {
        ++s;
    }
    return s;
}

static bool ends_with(const char* name, const char* end, const char* ending) {
    return end - name >= 4 && same_text(end - 4, ending);
}

// "A" to "Z" become "a" to "z"; every other byte stays, the second byte of a
// Shift-JIS double-byte character included.
static void lower_in_place(char* s) {
    for (; *s != 0; ++s) {
        if (*s >= 'A' && *s <= 'Z') {
            *s = (char)(*s + ('a' - 'A'));
        }
    }
}

// The file name: the bytes from `src` to `end`, then `ending` with its NUL.
// A name that does not fit the record is left empty, a name no file has: the
// file named is then reported as one that cannot be opened, rather than the
// part of its name that fits opened in its place. (DOS's command tail and
// paths are shorter than the record: only another platform's names can be
// this long.)
static void set_file_name(const char* src, const char* end, const char* ending) {
    for (uint16_t n = 0; n < FILE_NAME_SIZE; ++n) {
        char c = src != end ? *src++ : *ending++;
        app_settings.file_name[n] = c;
        if (c == 0) {
            return;
        }
    }
    app_settings.file_name[0] = 0;
}

// The kind that a name's last four bytes give.
static uint16_t kind_of(const char* name, const char* end) {
    // The endings of FILE_KIND_BGM, FILE_KIND_EFS and FILE_KIND_GXP (1, 2, 3).
    static const char* const ENDINGS[] = {APP_EXT_BGM, APP_EXT_EFS, APP_EXT_GXP};
    for (uint16_t i = 0; i < 3; ++i) {
        if (ends_with(name, end, ENDINGS[i])) {
            return (uint16_t)(FILE_KIND_BGM + i);
        }
    }
    return FILE_KIND_NONE;
}

static int16_t speed_digit(const char* arg) {
    static const char* const DIGITS[] = {"0", "1", "3", "4"};
    for (int i = 0; i < 4; ++i) {
        if (same_text(arg, DIGITS[i])) {
            return (int16_t)(DIGITS[i][0] - '0');
        }
    }
    return -1;
}

void app_read_arguments(int argc, char** argv) {
    if (argc > 1 &&
        (same_text(argv[1], APP_ARG_USAGE_DASH) || same_text(argv[1], APP_ARG_USAGE_SLASH))) {
        app_print_usage();
        sys_exit(1);
    }

    app_settings.speed_factor = SPEED_DEFAULT;
    for (int i = 1; i <= 3 && i < argc; ++i) {
        int16_t digit = speed_digit(argv[i]);
        if (digit >= 0) {
            app_settings.speed_factor = digit;
        }
    }

    static char empty[1] = {0};
    char* first = argc > 1 ? argv[1] : empty;
    lower_in_place(first);
    const char* first_end = end_of(first);
    app_settings.kind = kind_of(first, first_end);
    if (app_settings.kind != FILE_KIND_NONE) {
        set_file_name(first, first_end, "");
        return;
    }

    // The song file that has the program's own name and lies beside it.
    char* program = argc > 0 ? argv[0] : empty;
    lower_in_place(program);
    const char* program_end = end_of(program);
    if (ends_with(program, program_end, APP_EXT_EXE)) {
        program_end -= 4;
    }
    set_file_name(program, program_end, APP_EXT_BGM);
    app_settings.kind = FILE_KIND_BGM;
}
