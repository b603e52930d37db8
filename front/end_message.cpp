// The user's English line about a run: the program's file found as the
// model's DOS files find it, the host asked why it cannot be read, and the
// program's message, recognised by its own bytes, said with the file's name.
#include "front/end_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/app.h"
#include "app/texts.h"
#include "front/report.h"
#include "system/host/dos_files.h"

namespace front {
namespace {

constexpr const char* kDefaultSong = "warbloom.bgm";

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

// A file name the program takes as its file: it ends in one of its endings.
bool names_a_file(const std::string& arg) {
    const std::string name = lower(arg);
    for (const char* ending : {APP_EXT_BGM, APP_EXT_EFS, APP_EXT_GXP}) {
        if (name.size() >= 4 && name.ends_with(ending)) {
            return true;
        }
    }
    return false;
}

// An argument the program reads as something other than a file name.
bool is_program_switch(const std::string& arg) {
    const bool digit = arg.size() == 1 && arg[0] >= '0' && arg[0] <= '9';
    return digit || arg == APP_ARG_USAGE_DASH || arg == APP_ARG_USAGE_SLASH;
}

// Why the host cannot open and read `path` as the program's file, or "".
std::string problem_of(const std::string& path, int64_t& size) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return "it is a directory";
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    size = static_cast<int64_t>(st.st_size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::strerror(errno);
    }
    char byte;
    const bool unread = ::read(fd, &byte, 1) < 0;
    const int error = errno;
    ::close(fd);
    return unread ? std::strerror(error) : "";
}

enum class Say {
    open,  // cannot open the file
    load,  // the FM driver's block cannot be loaded
    play,  // the file is refused for `reason`
};

struct Refusal {
    const char* message;  // the program's own bytes (app/texts.h)
    Say say;
    const char* reason;
};

const Refusal kRefusals[] = {
    {APP_MSG_BGM_OPEN, Say::open, ""},
    {APP_MSG_EFS_OPEN, Say::open, ""},
    {APP_MSG_GXP_FORMAT, Say::load, ""},
    {APP_MSG_BGM_FORMAT, Say::play,
     "the song file's format is wrong: its first song holds no note or rest"},
    {APP_MSG_BGM_TOO_MANY, Say::play,
     "the song file holds too many songs: more than 16 (a '*' after the 16th song "
     "begins a 17th)"},
    {APP_MSG_BGM_OVERFLOW, Say::play,
     "data buffer overflow: the songs' longest parts fill the 8192 bytes of a part buffer"},
    {APP_MSG_NO_MEMORY, Say::play, "not enough memory for the music engine's buffers"},
    {APP_MSG_EFS_FORMAT, Say::play,
     "the effect file's format is wrong: no effect is completed by a value 0"},
    {APP_MSG_NO_DATA, Say::play, "there is no data: the file holds no piece to play"},
    {APP_MSG_NO_DRIVER, Say::play,
     "the FM driver (gxdrv.com) is not resident: --fm=off leaves it out"},
    {APP_MSG_NO_BOARD, Say::play,
     "the FM driver refuses the file (the program says it finds no sound board)"},
};

std::string_view without_line_ends(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string default_song_path(const std::vector<std::string>& program_dirs) {
    std::string path;
    for (const std::string& dir : program_dirs) {
        path = host::DosFiles::host_path(kDefaultSong, dir);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            break;
        }
    }
    return path;
}

SongFile song_file(const std::vector<std::string>& program_dirs,
                   const std::vector<std::string>& program_args) {
    SongFile file;
    if (!program_args.empty() && names_a_file(program_args[0])) {
        file.named = true;
        file.shown = program_args[0];
        file.path = host::DosFiles::host_path(lower(program_args[0]));
    } else {
        file.path = default_song_path(program_dirs);
        file.shown = file.path;
    }
    file.problem = problem_of(file.path, file.size);
    return file;
}

std::string not_a_song_warning(const std::vector<std::string>& program_args, const SongFile& file) {
    if (program_args.empty() || program_args[0].empty() || file.named ||
        is_program_switch(program_args[0])) {
        return "";
    }
    return "warning: '" + printable(program_args[0]) +
           "' is not a song, effect or FM sound file (.bgm, .efs or .gxp): the program plays "
           "its default song '" +
           printable(file.shown) + "' instead";
}

std::string end_message(int exit_code, const std::vector<std::string>& program_args,
                        std::string_view printed, const SongFile& file) {
    if (exit_code != 1) {
        return "";
    }
    if (!program_args.empty() &&
        (program_args[0] == APP_ARG_USAGE_DASH || program_args[0] == APP_ARG_USAGE_SLASH)) {
        return "that is the program's own usage screen (" + program_args[0] +
               "); to play, run warbloom [file] [digit] (warbloom --help tells more)";
    }
    const std::string name = "'" + printable(file.shown) + "'";
    const std::string_view shown = without_line_ends(printed);
    for (const Refusal& r : kRefusals) {
        const std::string_view message = without_line_ends(r.message);
        if (!shown.ends_with(message)) {
            continue;
        }
        if (r.say == Say::play) {
            return "cannot play " + name + ": " + r.reason;
        }
        if (!file.problem.empty()) {
            return "cannot open " + name + ": " + file.problem;
        }
        if (file.named && program_args[0].size() >= FILE_NAME_SIZE) {
            return "cannot open " + name + ": its name is longer than the program takes (" +
                   std::to_string(FILE_NAME_SIZE - 1) + " bytes at most)";
        }
        if (r.say == Say::load && file.size >= 65536) {
            return "cannot load " + name +
                   ": it is 65,536 bytes or more, more than the FM driver takes";
        }
        return (r.say == Say::load ? "cannot load " : "cannot open ") + name;
    }
    return "";
}

void PrintedTail::add(std::string_view bytes) {
    if (bytes.size() >= kKept) {
        text_.assign(bytes.substr(bytes.size() - kKept));
        return;
    }
    text_.append(bytes);
    if (text_.size() > 2 * kKept) {
        text_.erase(0, text_.size() - kKept);
    }
}

}  // namespace front
