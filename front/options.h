// The Linux program's command line: `warbloom [host options] [--] [file]
// [digit] ...`. Host options are GNU-style long options ("--name=value" or
// "--name value") and come first; the first argument that is not one (or
// everything after a lone "--") starts the program's own arguments, which
// reach the program untouched, as DOS would pass them. Only arguments that
// begin with "--" are host options: "-?", "/?" and "-h" belong to the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/host/machine.h"

namespace front {

// The front end's settings; each keeps its default unless an option sets it.
// Where the sound goes.
enum class Audio {
    device,  // the sound device, when one can be opened (auto)
    none,    // nowhere
    file,    // a WAV file: audio_file
};

// How the beeper is heard (the FM board's sound is not affected).
enum class Speaker {
    ideal,    // as an ideal speaker would sound it
    machine,  // through a model of the machine's small built-in speaker
};

// How the model's time passes.
enum class Clock {
    real,  // with the wall clock
    fast,  // as fast as the processor allows, exactly repeatable
};

// Where the keys and the mouse come from.
enum class InputSource {
    automatic,  // the terminal when standard input is one, else none
    terminal,   // the terminal's keyboard and mouse
    none,       // nowhere
    file,       // an input trace: input_file
    window,     // the window's keyboard and mouse (automatic, when the window is shown)
};

// Where the console is shown (front/display/display.h).
enum class DisplayKind {
    automatic,  // a window when there is a desktop for one, else the terminal
    window,     // a window of its own
    terminal,   // the terminal
};

struct HostSettings {
    host::MachineKind machine = host::MachineKind::kPc98;  // the kind of machine modelled
    Audio audio = Audio::device;
    std::string audio_file;            // with Audio::file
    std::string vgm_file;              // the FM board's register writes as a VGM file; empty: none
    std::string midi_file;             // what sounded as a Standard MIDI File; empty: none
    Speaker speaker = Speaker::ideal;  // how the beeper is heard
    Clock clock = Clock::real;
    std::string console_file;  // where the raw console bytes go; empty: the terminal
    InputSource input = InputSource::automatic;
    std::string input_file;                 // with InputSource::file
    std::string record_file;                // where the input is written as a trace; empty: nowhere
    std::optional<uint64_t> time_limit_ns;  // machine time until a key is typed
    bool fm_driver = true;                  // the FM driver is resident on interrupt 50h
    int volume = 70;                        // the sound's volume, 0 (silent) to 100 (loudest)
    int latency_ms = 8;  // the sound kept queued ahead of the device in real time, 2 to 500 ms
    bool check = false;  // --check: the file checked, nothing played
    int piece = 0;       // --piece=N: piece N played whole; 0: the improvisation
    DisplayKind display = DisplayKind::automatic;
    std::string screenshot_file;  // where the screen's picture goes as the run ends; empty: nowhere
};

// What the front end does after reading its command line.
enum class Outcome {
    run,      // start the program with `program_args`
    help,     // print `message`, the help text, on standard output; exit 0
    version,  // print `message`, the version text, on standard output; exit 0
    error,    // print `message` on standard error; exit 2
};

struct CommandLine {
    Outcome outcome = Outcome::run;
    HostSettings settings;
    std::string program_path;               // argument 0: the executable's path
    std::vector<std::string> program_args;  // the program's arguments 1, 2, ...
    std::string message;                    // help, version or error text, ending in '\n'
    std::vector<std::string> warnings;      // for standard error, each ending in '\n'
};

// The settings file: the host options' defaults, one "name=value" a line
// with the long options' names ("machine=dosv", "volume=50"), '#' beginning
// a comment line; blank lines are skipped.
struct SettingsFile {
    std::string path;   // where it is looked for; empty: nowhere
    std::string text;   // its contents; empty when there is none
    std::string error;  // why it could not be read (it is there), or empty
};

// $XDG_CONFIG_HOME/warbloom/warbloom.conf, or ~/.config/warbloom/warbloom.conf
// when XDG_CONFIG_HOME is unset or empty; empty when neither HOME gives one.
std::string settings_file_path();
// The settings file at settings_file_path(), read; a missing file is none.
SettingsFile read_settings_file();

// Reads argv as main() receives it, over the defaults of `settings`. A later
// option overrides an earlier one, the command line the settings file;
// "--help", "--version" and the first error end the reading where they
// stand. A bad line of the settings file is an error, naming the file and
// the line, unless the command line asks for the help or the version.
CommandLine parse_command_line(int argc, const char* const* argv,
                               const SettingsFile& settings = {});

// The process exit status for an outcome other than `run`: 0, or 2 for an error.
int exit_status(Outcome outcome);

std::string help_text();
std::string version_text();

}  // namespace front
