// The program driver's fixed texts: Shift-JIS byte strings written as they
// stand (\r CR, \n LF, \x1b ESC).
#pragma once

enum {
    APP_USAGE_LINE_COUNT = 22,  // lines of the usage screen
    APP_USAGE_LINE_BYTES = 58,  // 56 columns, then CR LF
    FACE_COUNT = 10,
    FACE_WIDTH = 4
};

extern const char* const APP_USAGE_LINES[APP_USAGE_LINE_COUNT];
extern const char APP_FACES[FACE_COUNT][FACE_WIDTH + 1];

extern const char APP_MSG_NO_MEMORY[];
extern const char APP_MSG_BGM_TOO_MANY[];
extern const char APP_MSG_BGM_FORMAT[];
extern const char APP_MSG_BGM_OVERFLOW[];
extern const char APP_MSG_BGM_OPEN[];
extern const char APP_MSG_EFS_FORMAT[];
extern const char APP_MSG_EFS_OPEN[];
extern const char APP_MSG_NO_DRIVER[];
extern const char APP_MSG_GXP_FORMAT[];
extern const char APP_MSG_NO_BOARD[];
extern const char APP_MSG_NO_DATA[];

extern const char APP_ARG_USAGE_DASH[];   // "-?"
extern const char APP_ARG_USAGE_SLASH[];  // "/?"
extern const char APP_EXT_BGM[];
extern const char APP_EXT_EFS[];
extern const char APP_EXT_GXP[];
extern const char APP_EXT_EXE[];

extern const char APP_SEQ_CURSOR_HIDE[];  // the console hides its text cursor
extern const char APP_SEQ_CURSOR_SHOW[];  // and shows it again
extern const char APP_LINE_END[];
extern const char APP_CLOSING_TITLE[];
extern const char APP_CLOSING_CREDITS[];

// Writes the 22 lines of the usage screen to the console.
void app_print_usage(void);
