// The host option parser: one table of options (name, value, help, action);
// the help text is made from the same table. A new option is one more row.
#include "front/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "front/input/trace.h"
#include "front/messages.h"
#include "front/report.h"

namespace front {
namespace {

constexpr std::string_view kProgram = "warbloom";
constexpr std::string_view kVersion = "1.10";
constexpr size_t kHelpColumn = 20;  // where the descriptions start in the help

template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

constexpr Choice<Clock> kClocks[] = {
    {"real", Clock::real},
    {"fast", Clock::fast},
};

constexpr Choice<DisplayKind> kDisplays[] = {
    {"auto", DisplayKind::automatic},
    {"window", DisplayKind::window},
    {"terminal", DisplayKind::terminal},
};

constexpr Choice<Speaker> kSpeakers[] = {
    {"ideal", Speaker::ideal},
    {"machine", Speaker::machine},
};

constexpr Choice<bool> kSwitch[] = {
    {"on", true},
    {"off", false},
};

// "expected A, B or C", for the names `name(i)` of `n` choices.
template <typename Name>
std::string expected_one_of(size_t n, Name name) {
    std::string expected = "expected ";
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            expected += i + 1 == n ? " or " : ", ";
        }
        expected += name(i);
    }
    return expected;
}

// Sets `out` to the choice named `value`. False when no choice has that name,
// with the names there are in `expected`.
template <typename T, size_t N>
bool pick(std::string_view value, const Choice<T> (&choices)[N], T& out, std::string& expected) {
    for (const Choice<T>& choice : choices) {
        if (choice.name == value) {
            out = choice.value;
            return true;
        }
    }
    expected = expected_one_of(N, [&](size_t i) { return choices[i].name; });
    return false;
}

// Whether `value` names a file ending in `ending` (".wav": lower case, or
// all upper case), with a name before it.
bool file_ending_in(std::string_view value, std::string_view ending) {
    if (value.size() <= ending.size()) {
        return false;
    }
    std::string upper(ending);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return value.ends_with(ending) || value.ends_with(upper);
}

// The machine kinds, in the order the help and the messages name them.
constexpr host::MachineKind kKinds[] = {host::MachineKind::kPc98, host::MachineKind::kPc98_8MHz,
                                        host::MachineKind::kDosV};

// What an option does: takes its value (empty for an option without one) into
// the command line. False when it does not accept the value, with what it
// expects in `expected`.
using Action = bool (*)(std::string_view value, CommandLine& line, std::string& expected);

struct Option {
    std::string_view name;        // after the "--"
    std::string_view value_name;  // the value as the help names it; empty: takes no value
    std::string_view help;        // its lines in the help text, '\n' between them
    Action action;
};

const Option kOptions[] = {
    {"machine", "KIND",
     "the machine to model:\n"
     "  pc98       PC-9801, 5/10 MHz series (the default)\n"
     "  pc98-8mhz  PC-9801, 8 MHz series\n"
     "  dosv       DOS/V, a PC/AT compatible",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         if (const auto kind = host::parse_kind(value)) {
             line.settings.machine = *kind;
             return true;
         }
         expected = expected_one_of(std::size(kKinds),
                                    [](size_t i) { return host::kind_name(kKinds[i]); });
         return false;
     }},
    {"console", "FILE",
     "write the raw console bytes (Shift-JIS with the\n"
     "PC-9801 escape sequences) to FILE instead of\n"
     "showing them on the terminal (the default)",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected a file name";
         line.settings.console_file = value;
         return !value.empty();
     }},
    {"display", "WHERE",
     "where the console is shown:\n"
     "  auto       a window when there is a desktop and\n"
     "             the console goes to no file, else the\n"
     "             terminal (the default)\n"
     "  window     a window with the PC-9801's screen; a\n"
     "             click captures the mouse, Ctrl+F10\n"
     "             releases it, Alt+Enter: full screen\n"
     "  terminal   this terminal, as UTF-8 text",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         return pick(value, kDisplays, line.settings.display, expected);
     }},
    {"screenshot", "FILE.png",
     "write the screen as shown when the run ends to\n"
     "FILE.png (a PNG picture, 640 x 400)",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected a file name ending in .png";
         line.settings.screenshot_file = value;
         return file_ending_in(value, ".png");
     }},
    {"audio", "WHERE",
     "where the sound goes:\n"
     "  auto       the sound device (the default); silence,\n"
     "             with a warning, when there is none\n"
     "  none       nowhere\n"
     "  FILE.wav   a 16-bit 48 kHz WAV file",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected auto, none or a file name ending in .wav";
         if (value == "auto" || value == "none") {
             line.settings.audio = value == "auto" ? Audio::device : Audio::none;
             return true;
         }
         if (file_ending_in(value, ".wav")) {
             line.settings.audio = Audio::file;
             line.settings.audio_file = value;
             return true;
         }
         return false;
     }},
    {"vgm", "FILE.vgm",
     "write the FM board's register writes to FILE.vgm,\n"
     "a VGM file of its YM2203 for VGM players (the\n"
     "beeper is not in it: VGM has no such chip)",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected a file name ending in .vgm";
         line.settings.vgm_file = value;
         return file_ending_in(value, ".vgm");
     }},
    {"midi", "FILE.mid",
     "write what sounded to FILE.mid, a Standard MIDI\n"
     "File: the beeper's voices as the songs write\n"
     "them, its effects, the FM driver's six voices,\n"
     "the tempo and a marker at each new piece",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected a file name ending in .mid";
         line.settings.midi_file = value;
         return file_ending_in(value, ".mid");
     }},
    {"speaker", "ideal|machine",
     "how the beeper sounds (the FM board's sound is\n"
     "not affected):\n"
     "  ideal      as an ideal speaker (the default)\n"
     "  machine    through a model of the machine's\n"
     "             small built-in speaker",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         return pick(value, kSpeakers, line.settings.speaker, expected);
     }},
    {"volume", "0..100",
     "the sound's volume, for the beeper and the FM\n"
     "voices alike: 0 is silent, 100 the loudest\n"
     "(the default: 70)",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected a whole number from 0 to 100";
         int volume = 0;
         for (const char c : value) {
             if (c < '0' || c > '9') {
                 return false;
             }
             volume = std::min(volume * 10 + (c - '0'), 1000);  // 1000: too loud, however long
         }
         line.settings.volume = volume;
         return !value.empty() && volume <= 100;
     }},
    {"latency", "MS",
     "keep MS milliseconds of sound queued ahead of\n"
     "the sound device in real time, 2 to 500 (the\n"
     "default: 8); more where the sound breaks up\n"
     "(the program says so and keeps more itself)",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected a whole number of milliseconds from 2 to 500";
         int ms = 0;
         for (const char c : value) {
             if (c < '0' || c > '9') {
                 return false;
             }
             ms = std::min(ms * 10 + (c - '0'), 1000);  // 1000: too long, however long
         }
         line.settings.latency_ms = ms;
         return !value.empty() && ms >= 2 && ms <= 500;
     }},
    {"clock", "MODE",
     "how the machine's time passes:\n"
     "  real       with the wall clock (the default)\n"
     "  fast       as fast as the processor allows; a\n"
     "             session renders exactly the same each time",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         return pick(value, kClocks, line.settings.clock, expected);
     }},
    {"fm", "on|off",
     "the FM sound driver for GXP files: resident on\n"
     "interrupt 50h (on, the default), or not there",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         return pick(value, kSwitch, line.settings.fm_driver, expected);
     }},
    {"input", "FROM",
     "where the keys and the mouse come from:\n"
     "  terminal   this terminal (the default when\n"
     "             standard input is a terminal)\n"
     "  none       nowhere (the default otherwise)\n"
     "  FILE       an input trace: timed motions,\n"
     "             buttons and keys (./terminal for a\n"
     "             file of that name)",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected terminal, none or a file name";
         line.settings.input_file.clear();
         if (value == "terminal" || value == "none") {
             line.settings.input = value == "none" ? InputSource::none : InputSource::terminal;
             return true;
         }
         line.settings.input = InputSource::file;
         line.settings.input_file = value;
         return !value.empty();
     }},
    {"record", "FILE",
     "write the input the machine gets, from the\n"
     "terminal, the window or a trace, to FILE as an\n"
     "input trace (replay it with --clock=fast\n"
     "--input=FILE); by default nothing is recorded",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected a file name";
         line.settings.record_file = value;
         return !value.empty();
     }},
    {"time-limit", "SECONDS",
     "after SECONDS of machine time (such as 90 or\n"
     "2.5), type a key: the improvisation ends (by\n"
     "default only a key or both buttons end it)",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected seconds, such as 90 or 2.5";
         uint64_t ns = 0;
         if (!parse_seconds(value, ns)) {
             return false;
         }
         line.settings.time_limit_ns = ns;
         return true;
     }},
    {"check", "",
     "check the file instead of playing it: every\n"
     "piece with its length, tempo and notes, and\n"
     "each place where text is dropped or ignored\n"
     "(exit 0 clean, 1 findings, 2 unreadable)",
     [](std::string_view, CommandLine& line, std::string&) {
         line.settings.check = true;
         return true;
     }},
    {"piece", "N",
     "play piece N of the file whole (a song once\n"
     "through, an effect, an FM song), then end",
     [](std::string_view value, CommandLine& line, std::string& expected) {
         expected = "expected a piece number from 1 to 255";
         int n = 0;
         for (const char c : value) {
             if (c < '0' || c > '9') {
                 return false;
             }
             n = std::min(n * 10 + (c - '0'), 1000);
         }
         line.settings.piece = n;
         return n >= 1 && n <= 255;
     }},
    {"help", "", "show this help and exit",
     [](std::string_view, CommandLine& line, std::string&) {
         line.outcome = Outcome::help;
         line.message = help_text();
         return true;
     }},
    {"version", "", "show the version and exit",
     [](std::string_view, CommandLine& line, std::string&) {
         line.outcome = Outcome::version;
         line.message = version_text();
         return true;
     }},
};

const Option* find_option(std::string_view name) {
    for (const Option& option : kOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

CommandLine& fail(CommandLine& line, const std::string& what) {
    line.outcome = Outcome::error;
    line.message = std::string(kProgram) + ": " + printable(what) + "\nTry '" +
                   std::string(kProgram) + " --help' for more information.\n";
    return line;
}

// One entry of the help: `left` in the first column, then `help` line by line
// in the second.
void append_entry(std::string_view left, std::string_view help, std::string& text) {
    text += left;
    if (left.size() + 2 > kHelpColumn) {
        text += '\n';
        text.append(kHelpColumn, ' ');
    } else {
        text.append(kHelpColumn - left.size(), ' ');
    }
    for (char c : help) {
        text += c;
        if (c == '\n') {
            text.append(kHelpColumn, ' ');
        }
    }
    text += '\n';
}

}  // namespace

namespace {

// Takes `value` for `option` (named `name`) into `line`: false, with the
// error in `why`, when the option does not accept it.
bool take_value(const Option& option, const std::string& name, std::string_view value,
                CommandLine& line, std::string& why) {
    std::string expected;
    if (option.action(value, line, expected)) {
        return true;
    }
    why =
        "invalid value '" + std::string(value) + "' for option '--" + name + "' (" + expected + ")";
    return false;
}

// The settings file's lines into `line.settings`: false, with the error in
// `why` ("FILE:LINE: what"), at the first bad line.
bool read_settings(const SettingsFile& file, CommandLine& line, std::string& why) {
    if (!file.error.empty()) {
        why = "cannot read the settings file '" + file.path + "': " + file.error;
        return false;
    }
    std::string_view rest = file.text;
    for (int number = 1; !rest.empty(); ++number) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view text = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        while (!text.empty() &&
               (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
            text.remove_suffix(1);
        }
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        }
        if (text.empty() || text.front() == '#') {
            continue;
        }
        const std::string at = file.path + ":" + std::to_string(number) + ": ";
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            why = at + "expected name=value, such as machine=dosv";
            return false;
        }
        std::string name(text.substr(0, equals));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.pop_back();
        }
        std::string_view value = text.substr(equals + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        const Option* option = find_option(name);
        if (option == nullptr) {
            why = at + "unknown option '" + name + "'";
            return false;
        }
        if (option->value_name.empty()) {
            why = at + "option '" + name + "' is for the command line only";
            return false;
        }
        std::string bad;
        if (!take_value(*option, name, value, line, bad)) {
            why = at + bad;
            return false;
        }
    }
    return true;
}

}  // namespace

std::string settings_file_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] != 0) {
        return std::string(config) + "/warbloom/warbloom.conf";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0) {
        return std::string(home) + "/.config/warbloom/warbloom.conf";
    }
    return "";
}

SettingsFile read_settings_file() {
    SettingsFile file;
    file.path = settings_file_path();
    if (file.path.empty()) {
        return file;
    }
    std::FILE* f = std::fopen(file.path.c_str(), "rb");
    if (f == nullptr) {
        if (errno != ENOENT && errno != ENOTDIR) {
            file.error = std::strerror(errno);
        }
        return file;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        file.text.append(buffer, n);
    }
    if (std::ferror(f)) {
        file.error = std::strerror(errno);
    }
    std::fclose(f);
    return file;
}

CommandLine parse_command_line(int argc, const char* const* argv, const SettingsFile& settings) {
    CommandLine line;
    std::string settings_error;
    if (!read_settings(settings, line, settings_error)) {
        line = CommandLine{};  // the command line alone, for --help and --version
    }
    line.program_path = argc > 0 && argv[0] != nullptr ? argv[0] : std::string(kProgram);
    int next = 1;
    bool ended = false;  // by "--": what follows is the program's, "--" or not
    while (next < argc && line.outcome == Outcome::run) {
        const std::string_view arg = argv[next];
        if (arg == "--") {
            ++next;
            ended = true;
            break;
        }
        if (!arg.starts_with("--")) {
            break;  // the program's first argument
        }
        ++next;
        const size_t equals = arg.find('=');
        const std::string name(
            arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2));
        const Option* option = find_option(name);
        if (option == nullptr) {
            return fail(line, "unknown option '--" + name + "'");
        }
        std::string_view value;
        if (option->value_name.empty()) {
            if (equals != std::string_view::npos) {
                return fail(line, "option '--" + name + "' takes no value");
            }
        } else if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (next < argc) {
            value = argv[next++];
        } else {
            return fail(line, "option '--" + name + "' needs a value (" +
                                  std::string(option->value_name) + ")");
        }
        std::string why;
        if (!take_value(*option, name, value, line, why)) {
            return fail(line, why);
        }
    }
    if (line.outcome != Outcome::run) {
        return line;  // the help or the version, whatever the settings file says
    }
    if (!settings_error.empty()) {
        return fail(line, settings_error);
    }
    line.program_args.assign(argv + next, argv + argc);
    for (const std::string& arg : line.program_args) {
        if (!ended && arg.starts_with("--")) {
            line.warnings.push_back(
                std::string(kProgram) + ": warning: '" + printable(arg) +
                "' comes after the program's arguments: it goes to the program, not read "
                "as a host option (host options come first; '--' before the program's "
                "arguments passes them on without this warning)\n");
        }
    }
    return line;
}

int exit_status(Outcome outcome) {
    return outcome == Outcome::error ? 2 : 0;
}

std::string help_text() {
    std::string text =
        "Usage: warbloom [host options] [--] [file] [digit] ...\n"
        "The PC-9801 improvisation toy in which your mouse sings, on a model of\n"
        "the machine, in a window or in this terminal.\n"
        "\n"
        "How to play: move the mouse, and the faster it moves the livelier the\n"
        "pieces it picks. In the window, click to capture the mouse (Ctrl+F10\n"
        "releases it); in a terminal, move it over the terminal. The left button\n"
        "quickens the steps, the right one slows them; any key, or both buttons\n"
        "at once, ends the play. Alt+Enter: full screen; Ctrl+F11 and Ctrl+F12\n"
        "turn the volume down and up in the window.\n"
        "\n"
        "Host options, before the program's own arguments:\n";
    for (const Option& option : kOptions) {
        std::string left = "  --" + std::string(option.name);
        if (!option.value_name.empty()) {
            left += "=" + std::string(option.value_name);
        }
        append_entry(left, option.help, text);
    }
    append_entry("  --", "end the host options: what follows goes to the program", text);
    text +=
        "\n"
        "The program's own arguments, passed to it as DOS would:\n";
    append_entry("  file",
                 "a .bgm song, .efs effect or .gxp FM sound file\n"
                 "(default: warbloom.bgm, from share/warbloom/ of\n"
                 "the installation, else beside the executable)",
                 text);
    append_entry("  digit",
                 "the mouse speed: 1 is the most sensitive, 3 and\n"
                 "4 less (4 for a 400-count mouse); without a\n"
                 "digit 2 (a 200-count mouse); 0: automatic play",
                 text);
    append_entry("  -?", "show the program's own usage screen (so does /?)", text);
    text +=
        "\n"
        "Host options after the program's first argument are not read as host\n"
        "options: they reach the program, with a warning on standard error.\n"
        "With NO_COLOR set (and not empty), the console shows no colours.\n"
        "\n"
        "The settings file, $XDG_CONFIG_HOME/warbloom/warbloom.conf (else\n"
        "~/.config/warbloom/warbloom.conf), gives the host options' defaults: one\n"
        "name=value a line with the long options' names (machine=dosv, volume=50,\n"
        "display=terminal), '#' for a comment line. The command line wins.\n"
        "\n"
        "The program's own messages (on the console, or standard output), and\n"
        "what they mean; each ends the program with exit status 1, and a line in\n"
        "English on standard error names the file and the reason:\n";
    text += program_messages_text();
    return text;
}

std::string version_text() {
    return std::string(kProgram) + " " + std::string(kVersion) +
           "\nThe PC-9801 program warbloom.exe, built for Linux over a model of the machine.\n"
           "Licence: MIT, see LICENSE (which states the sample files' origins too).\n";
}

}  // namespace front
