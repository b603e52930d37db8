// The program's own messages, in its Japanese, with their meaning in English:
// for the help text, the manual page and the README.
#pragma once

#include <string>

namespace front {

struct ProgramMessage {
    const char* text;     // the program's own bytes (Shift-JIS, app/texts.h)
    const char* meaning;  // what it means, in English
};

extern const ProgramMessage kProgramMessages[];
extern const int kProgramMessageCount;

// The messages for the help: each one as the terminal shows it (UTF-8),
// then its meaning on the lines below it.
std::string program_messages_text();

}  // namespace front
