// The program's own messages with their meaning in English, the Japanese
// taken from the program's own texts so that the two never part.
#include "front/messages.h"

#include "app/texts.h"
#include "front/display/console_text.h"

namespace front {

const ProgramMessage kProgramMessages[] = {
    {APP_MSG_BGM_OPEN,
     "the BGM file cannot be opened: it is not there, cannot be read, or its\n"
     "name is too long for the program (127 bytes at most)"},
    {APP_MSG_BGM_FORMAT, "the BGM file's format is wrong: it begins with no song to play"},
    {APP_MSG_BGM_TOO_MANY, "the BGM file holds too many songs (16 at most)"},
    {APP_MSG_BGM_OVERFLOW, "data buffer overflow: the songs do not fit the part buffers"},
    {APP_MSG_NO_MEMORY,
     "not enough memory to load the BGM file: the music engine's buffers do not\n"
     "fit (said for an EFS file too)"},
    {APP_MSG_EFS_OPEN, "the EFS file cannot be opened (as for the BGM file)"},
    {APP_MSG_EFS_FORMAT, "the EFS file's format is wrong: it completes no effect"},
    {APP_MSG_NO_DATA,
     "no data: the file has nothing to play, or there is no memory left to\n"
     "read it"},
    {APP_MSG_NO_DRIVER,
     "make the FM driver resident first (for a GXP file; on Linux it is\n"
     "missing only with --fm=off)"},
    {APP_MSG_GXP_FORMAT,
     "the GXP file cannot be loaded: its format is wrong, or it cannot be\n"
     "opened or read"},
    {APP_MSG_NO_BOARD, "the FM driver finds no sound board"},
};

const int kProgramMessageCount = sizeof kProgramMessages / sizeof kProgramMessages[0];

std::string program_messages_text() {
    std::string text;
    for (const ProgramMessage& m : kProgramMessages) {
        ConsoleDecoder decoder;
        std::string shown = decoder.feed(m.text) + decoder.finish();
        while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) {
            shown.pop_back();
        }
        text += "  " + shown + "\n      ";
        for (const char* c = m.meaning; *c != 0; ++c) {
            text += *c;
            if (*c == '\n') {
                text += "      ";
            }
        }
        text += '\n';
    }
    return text;
}

}  // namespace front
