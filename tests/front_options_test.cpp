// The Linux program's command line: host options first, GNU style; the
// program's own arguments after them, untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "front/messages.h"
#include "front/options.h"

namespace {

using front::CommandLine;
using Machine = host::MachineKind;
using front::Outcome;
using Args = std::vector<std::string>;

// Parses `warbloom <args>` as main() would receive it, over a settings file
// of `settings` when one is given.
CommandLine parse(const Args& args, const std::string& settings = "") {
    // The pointers borrow the text of args, which the caller keeps alive until the call ends.
    // Element 0 is the program's own path, so the count passed on is args.size() + 1 and an empty
    // args still gives a count of 1.
    std::vector<const char*> argv = {"/opt/warbloom/bin/warbloom"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    front::SettingsFile file;
    // Empty settings leave the file as it was constructed, with neither path nor text set here,
    // which is how most tests run without a settings file.
    if (!settings.empty()) {
        // Nothing is read from this path. The text is handed over directly, and the path matters
        // because errors in the settings quote it.
        file.path = "/home/me/.config/warbloom/warbloom.conf";
        file.text = settings;
    }
    return front::parse_command_line(static_cast<int>(argv.size()), argv.data(), file);
}

// Puts each argument in brackets for the failure traces, so that empty words and word borders stay
// visible: {"", "a b"} becomes "[][a b]".
std::string joined(const Args& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += "[" + arg + "]";
    }
    return text;
}

TEST(HostOptions, without_options_the_program_runs_on_a_pc98_and_the_terminal) {
    const CommandLine line = parse({});
    EXPECT_EQ(line.outcome, Outcome::run);
    EXPECT_EQ(line.settings.machine, Machine::kPc98);
    EXPECT_EQ(line.settings.console_file, "");
    EXPECT_EQ(line.program_path, "/opt/warbloom/bin/warbloom");
    EXPECT_TRUE(line.program_args.empty());
    EXPECT_EQ(line.message, "");
}

// Each row states the machine, the console file and the program's arguments together, so an option
// that disturbs a setting it does not name fails here too.
TEST(HostOptions, each_option_in_each_form) {
    struct Case {
        Args args;
        Machine machine;
        std::string console;
        Args program;
    };
    // A value may follow '=' or be the next word. The first '=' ends the name, so "--console=a=b"
    // gives the value "a=b". In {"--console", "out.bin", "3"} the option takes two words and
    // leaves "3" to the program. In the last row "--" ends the options and is itself dropped,
    // leaving "x.efs" and "0".
    const Case cases[] = {
        {{"--machine=pc98"}, Machine::kPc98, "", {}},
        {{"--machine=pc98-8mhz"}, Machine::kPc98_8MHz, "", {}},
        {{"--machine=dosv", "song.bgm"}, Machine::kDosV, "", {"song.bgm"}},
        {{"--machine", "dosv", "song.bgm"}, Machine::kDosV, "", {"song.bgm"}},
        {{"--console=out.bin"}, Machine::kPc98, "out.bin", {}},
        {{"--console", "out.bin", "3"}, Machine::kPc98, "out.bin", {"3"}},
        {{"--console=a=b"}, Machine::kPc98, "a=b", {}},
        {{"--console", "--weird"}, Machine::kPc98, "--weird", {}},  // a value is the next word
        {{"--machine=dosv", "--machine=pc98-8mhz"}, Machine::kPc98_8MHz, "", {}},  // the last wins
        {{"--console=c", "--machine", "dosv", "--", "x.efs", "0"},
         Machine::kDosV,
         "c",
         {"x.efs", "0"}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // The trace stands before the checks and lasts to the end of this round of the loop, so a
        // failure names the row it came from.
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(line.outcome, Outcome::run);
        EXPECT_EQ(line.settings.machine, c.machine);
        EXPECT_EQ(line.settings.console_file, c.console);
        EXPECT_EQ(line.program_args, c.program);
    }
}

TEST(HostOptions, the_program_arguments_pass_untouched) {
    struct Case {
        Args args;
        Args program;
    };
    // Host options begin with two dashes, so "-?", "-h", "-" and the empty word already belong to
    // the program and end the options. A "--" is removed only where it is what ends them: {"--",
    // "--"} passes one on, and {"song.bgm", "--", "1"} passes on all three words.
    const Case cases[] = {
        {{"-?"}, {"-?"}},
        {{"/?"}, {"/?"}},
        {{"-h"}, {"-h"}},
        {{"-"}, {"-"}},
        {{""}, {""}},
        {{"SONG.BGM", "4"}, {"SONG.BGM", "4"}},
        {{"-?", "--help"}, {"-?", "--help"}},  // the options end at the first other
        {{"song.bgm", "--machine=dosv"}, {"song.bgm", "--machine=dosv"}},
        {{"song.bgm", "--", "1"}, {"song.bgm", "--", "1"}},
        {{"--", "--help"}, {"--help"}},
        {{"--", "--"}, {"--"}},
        {{"--"}, {}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(line.outcome, Outcome::run);
        // The default machine must survive even the row with "--machine=dosv" after "song.bgm":
        // the word is passed on and must not also take effect.
        EXPECT_EQ(line.settings.machine, Machine::kPc98);
        EXPECT_EQ(line.program_args, c.program);
    }
}

TEST(HostOptions, a_wrong_option_is_an_error_on_stderr_with_status_2) {
    const std::string hint = "\nTry 'warbloom --help' for more information.\n";
    struct Case {
        Args args;
        std::string message;
    };
    // Names and values are matched with their case, so "--Machine" and "PC98" are refused. An
    // unknown option is quoted without its value: "--frob=1" is reported as '--frob'. An empty
    // value still counts as one, so "--version=" fails just as "--help=yes" does. The first error
    // ends the reading, so the "--help" after "--frob" does not rescue the command line.
    const Case cases[] = {
        {{"--frob"}, "warbloom: unknown option '--frob'" + hint},
        {{"--frob=1", "song.bgm"}, "warbloom: unknown option '--frob'" + hint},
        {{"--Machine=dosv"}, "warbloom: unknown option '--Machine'" + hint},
        {{"--machine"}, "warbloom: option '--machine' needs a value (KIND)" + hint},
        {{"--console"}, "warbloom: option '--console' needs a value (FILE)" + hint},
        {{"--record"}, "warbloom: option '--record' needs a value (FILE)" + hint},
        {{"--machine=pc88"},
         "warbloom: invalid value 'pc88' for option '--machine' "
         "(expected pc98, pc98-8mhz or dosv)" +
             hint},
        {{"--machine", "PC98"},
         "warbloom: invalid value 'PC98' for option '--machine' "
         "(expected pc98, pc98-8mhz or dosv)" +
             hint},
        {{"--console="},
         "warbloom: invalid value '' for option '--console' (expected a file name)" + hint},
        {{"--display=x11"},
         "warbloom: invalid value 'x11' for option '--display' "
         "(expected auto, window or terminal)" +
             hint},
        {{"--screenshot=shot.bmp"},
         "warbloom: invalid value 'shot.bmp' for option '--screenshot' "
         "(expected a file name ending in .png)" +
             hint},
        {{"--help=yes"}, "warbloom: option '--help' takes no value" + hint},
        {{"--version="}, "warbloom: option '--version' takes no value" + hint},
        {{"--frob", "--help"}, "warbloom: unknown option '--frob'" + hint},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(line.outcome, Outcome::error);
        EXPECT_EQ(line.message, c.message);
        // This holds for the row with "song.bgm" after the bad option as well: an error leaves the
        // program no arguments.
        EXPECT_TRUE(line.program_args.empty());
    }
    EXPECT_EQ(front::exit_status(Outcome::error), 2);
}

TEST(HostOptions, help_and_version_end_the_reading_where_they_stand) {
    struct Case {
        Args args;
        Outcome outcome;
    };
    // The first of the two options decides. "--help" before "--frob" gives the help because the
    // unknown word is never reached, while the opposite order is an error in the test above.
    // Likewise "--version" before "--help" gives the version.
    const Case cases[] = {
        {{"--help"}, Outcome::help},
        {{"--machine=dosv", "--help", "song.bgm"}, Outcome::help},
        {{"--help", "--frob"}, Outcome::help},
        {{"--version"}, Outcome::version},
        {{"--version", "--help"}, Outcome::version},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(line.outcome, c.outcome);
        EXPECT_EQ(line.message,
                  c.outcome == Outcome::help ? front::help_text() : front::version_text());
        EXPECT_EQ(front::exit_status(c.outcome), 0);
    }
}

TEST(HostOptions, the_help_names_every_option_and_the_program_arguments) {
    const std::string help = front::help_text();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this line. The same idiom checks prefixes in the tests below.
    EXPECT_EQ(help.rfind("Usage: warbloom [host options] [--] [file] [digit] ...\n", 0), 0u);
    for (const char* part : {"--machine=KIND",
                             "pc98",
                             "pc98-8mhz",
                             "dosv",
                             "(the default)",
                             "--console=FILE",
                             "--record=FILE",
                             "--display=WHERE",
                             "--screenshot=FILE.png",
                             "--vgm=FILE.vgm",
                             "VGM has no such chip",
                             "--midi=FILE.mid",
                             "--speaker=ideal|machine",
                             "--help",
                             "--version",
                             ".bgm",
                             ".efs",
                             ".gxp",
                             "1 is the most sensitive",
                             "without a",
                             "digit 2",
                             "0: automatic play",
                             "-?",
                             "NO_COLOR"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    // Walks the help line by line, start being the first byte of a line and end its line feed.
    // Lengths are in bytes, so a Japanese character counts as three towards the 80. start is
    // declared outside the loop because the check after it needs the final value: for "ab\ncd\n"
    // it goes 0, 3, 6, and 6 is the size only because the text ends with a line feed.
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    }
    EXPECT_EQ(start, help.size());  // ends with a line end
}

TEST(HostOptions, the_volume_and_the_latency_are_whole_numbers_within_their_ranges) {
    struct Case {
        Args args;
        // A negative number can stand for an error because neither option accepts a negative
        // value.
        int value;  // -1: an error
    };
    struct WholeOption {
        const char* name;
        const char* range;  // as the help and the message name it
        const char* expected;
        // A pointer to the member lets one loop read either setting, through settings.*o.setting.
        int front::HostSettings::*setting;
        int by_default;
        std::vector<Case> cases;
    };
    // Numbers are decimal whatever zeros lead them: "0100" is 100 and "0012" is 12, not the octal
    // 64 and 10. The whole value must be digits, so a sign, a space, a unit or an exponent is
    // refused, and so is an empty value. 99999999999 does not fit in 32 bits and must be refused,
    // not wrapped into the range. The rows on both sides of each limit (100 and 101, 2 and 1, 500
    // and 501) fix the ranges as inclusive.
    const WholeOption options[] = {
        {"volume",
         "0..100",
         "expected a whole number from 0 to 100",
         &front::HostSettings::volume,
         70,
         {
             {{"--volume=0"}, 0},
             {{"--volume=100"}, 100},
             {{"--volume", "35"}, 35},
             {{"--volume=007"}, 7},
             {{"--volume=101"}, -1},
             {{"--volume=-1"}, -1},
             {{"--volume="}, -1},
             {{"--volume=50%"}, -1},
             {{"--volume=0100"}, 100},
             {{"--volume= 5"}, -1},
             {{"--volume=1e2"}, -1},
             {{"--volume=99999999999"}, -1},
         }},
        {"latency",
         "MS",
         "expected a whole number of milliseconds from 2 to 500",
         &front::HostSettings::latency_ms,
         8,
         {
             {{"--latency=2"}, 2},
             {{"--latency=500"}, 500},
             {{"--latency", "40"}, 40},
             {{"--latency=0012"}, 12},
             {{"--latency=1"}, -1},
             {{"--latency=0"}, -1},
             {{"--latency=501"}, -1},
             {{"--latency="}, -1},
             {{"--latency=10ms"}, -1},
             {{"--latency=-6"}, -1},
             {{"--latency=99999999999"}, -1},
         }},
    };
    for (const WholeOption& o : options) {
        // The default is read from a parse without arguments, before the rows that change the
        // setting.
        EXPECT_EQ(parse({}).settings.*o.setting, o.by_default) << o.name;
        const std::string invalid = "warbloom: invalid value '";
        // The message is put together from three pieces around the bad value. For "--volume=101"
        // they give "invalid value '101' for option '--volume' (expected a whole number from 0 to
        // 100)", followed by the hint.
        const std::string expected = std::string("' for option '--") + o.name + "' (" + o.expected +
                                     ")\nTry 'warbloom --help' for more information.\n";
        for (const Case& c : o.cases) {
            const CommandLine line = parse(c.args);
            SCOPED_TRACE(joined(c.args));
            if (c.value < 0) {
                // The bad value is cut out of the first argument, so rows that expect an error
                // must use the one-word form with '='. In "--volume=50%" the '=' is at index 8,
                // and the text from index 9 on is "50%".
                const std::string value = c.args[0].substr(c.args[0].find('=') + 1);
                EXPECT_EQ(line.outcome, Outcome::error);
                EXPECT_EQ(line.message, invalid + value + expected);
            } else {
                EXPECT_EQ(line.outcome, Outcome::run);
                EXPECT_EQ(line.settings.*o.setting, c.value);
            }
        }
        // Ties the help to the same table: it must show "--volume=0..100" and "--latency=MS".
        EXPECT_NE(front::help_text().find(std::string("--") + o.name + "=" + o.range),
                  std::string::npos);
    }
}

TEST(HostOptions, the_vgm_file_and_the_speaker_are_taken_and_checked) {
    // The hint begins with the closing parenthesis, so the rows that append it leave their
    // "(expected ..." open.
    const std::string hint = ")\nTry 'warbloom --help' for more information.\n";
    struct Case {
        Args args;
        std::string vgm;  // the file taken
        front::Speaker speaker;
        std::string error;  // the message; empty: none
    };
    // The ending is compared without regard to case and the name is kept as typed: "dir/OUT.VGM"
    // is taken unchanged. Something must stand before the ending, so ".vgm" alone is refused. The
    // speaker's values do depend on case, hence the error for "Machine". When an option is
    // repeated the last one holds, here back to ideal.
    const Case cases[] = {
        {{}, "", front::Speaker::ideal, ""},
        {{"--vgm=out.vgm"}, "out.vgm", front::Speaker::ideal, ""},
        {{"--vgm", "dir/OUT.VGM"}, "dir/OUT.VGM", front::Speaker::ideal, ""},
        {{"--speaker=machine"}, "", front::Speaker::machine, ""},
        {{"--speaker=machine", "--speaker", "ideal"}, "", front::Speaker::ideal, ""},
        {{"--vgm=a.vgm", "--speaker=machine", "--audio=a.wav"},
         "a.vgm",
         front::Speaker::machine,
         ""},
        {{"--vgm=out.wav"},
         "",
         front::Speaker::ideal,
         "warbloom: invalid value 'out.wav' for option '--vgm' (expected a file name ending in "
         ".vgm" +
             hint},
        {{"--vgm=.vgm"},
         "",
         front::Speaker::ideal,
         "warbloom: invalid value '.vgm' for option '--vgm' (expected a file name ending in .vgm" +
             hint},
        {{"--vgm"},
         "",
         front::Speaker::ideal,
         "warbloom: option '--vgm' needs a value (FILE.vgm)\nTry 'warbloom --help' for more "
         "information.\n"},
        {{"--speaker=real"},
         "",
         front::Speaker::ideal,
         "warbloom: invalid value 'real' for option '--speaker' (expected ideal or machine" + hint},
        {{"--speaker=Machine"},
         "",
         front::Speaker::ideal,
         "warbloom: invalid value 'Machine' for option '--speaker' (expected ideal or machine" +
             hint},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(line.message, c.error);
        // After an error the settings are not compared, so the file and speaker columns of those
        // rows are mere fillers.
        if (c.error.empty()) {
            EXPECT_EQ(line.outcome, Outcome::run);
            EXPECT_EQ(line.settings.vgm_file, c.vgm);
            EXPECT_EQ(line.settings.speaker, c.speaker);
        } else {
            EXPECT_EQ(line.outcome, Outcome::error);
        }
    }
}

TEST(HostOptions, the_midi_file_is_taken_by_a_name_ending_in_mid) {
    const std::string hint = ")\nTry 'warbloom --help' for more information.\n";
    struct Case {
        Args args;
        std::string midi;   // the file taken
        std::string error;  // the message; empty: none
    };
    // The name has to end in ".mid", not just contain it, which is why "out.midi" is refused.
    // Upper case passes, and a bare ".mid" does not.
    const Case cases[] = {
        {{"--midi=out.mid"}, "out.mid", ""},
        {{"--midi", "dir/OUT.MID"}, "dir/OUT.MID", ""},
        {{"--midi=out.midi"},
         "",
         "warbloom: invalid value 'out.midi' for option '--midi' (expected a file name ending in "
         ".mid" +
             hint},
        {{"--midi=.mid"},
         "",
         "warbloom: invalid value '.mid' for option '--midi' (expected a file name ending in .mid" +
             hint},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(line.message, c.error);
        EXPECT_EQ(line.outcome, c.error.empty() ? Outcome::run : Outcome::error);
        if (c.error.empty()) {
            EXPECT_EQ(line.settings.midi_file, c.midi);
        }
    }
}

TEST(HostOptions, the_version_is_1_10_with_the_licence) {
    const std::string version = front::version_text();
    EXPECT_EQ(version.rfind("warbloom 1.10\n", 0), 0u);
    // Finds the start of the last line. The search begins at size - 2 to step over the closing
    // line feed, which would otherwise be the one found and leave an empty line to check. For
    // "a\nLicence: MIT\n", 15 bytes long, it starts at 13, finds the line feed at 1 and gives 2.
    const size_t last = version.rfind('\n', version.size() - 2) + 1;
    EXPECT_EQ(version.substr(last).rfind("Licence: MIT", 0), 0u) << version;
    EXPECT_EQ(version.back(), '\n');
}

// The help shows each of the program's messages as the terminal does, and
// what it means.
TEST(HostOptions, the_help_explains_the_programs_messages) {
    const std::string help = front::help_text();
    // The message is spelled out as UTF-8 bytes, three to each Japanese character. The two leading
    // spaces are part of the match, so the help must show the message indented.
    EXPECT_NE(help.find("  bgm-file\xE3\x81\x8C\xE3\x82\xAA\xE3\x83\xBC\xE3\x83\x97\xE3\x83\xB3"),
              std::string::npos);  // bgm-fileがオープン
    for (int i = 0; i < front::kProgramMessageCount; ++i) {
        // Only the first line of a meaning is looked for, which leaves the help free to lay out
        // the following lines in its own way. A meaning of one line has no line feed, and then
        // substr takes the whole of it.
        const std::string meaning = front::kProgramMessages[i].meaning;
        EXPECT_NE(help.find(meaning.substr(0, meaning.find('\n'))), std::string::npos) << meaning;
    }
    // A carriage return would move the terminal's cursor back over the line already shown.
    EXPECT_EQ(help.find('\r'), std::string::npos);
}

// A host option after the program's arguments reaches the program, with a
// warning; after "--" it is meant for the program, and passes quietly.
TEST(HostOptions, a_host_option_after_the_programs_arguments_is_warned_about) {
    struct Case {
        Args args;
        Args warned;
    };
    // In the second row "--clock=fast" stands before the first program argument and is taken as an
    // option, so it draws no warning. "--machine=dosv" and "--frob" come after "0" and are both
    // warned about, although no option is called "--frob". Words with one dash or a slash, such as
    // "-?" and "/?", draw none.
    const Case cases[] = {
        {{"song.bgm", "--audio=none"}, {"--audio=none"}},
        {{"--clock=fast", "0", "--machine=dosv", "x", "--frob"}, {"--machine=dosv", "--frob"}},
        {{"--", "song.bgm", "--audio=none"}, {}},
        {{"song.bgm", "-?", "/?"}, {}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(line.outcome, Outcome::run);
        // The sizes must agree before the loop uses one index for both lists, so a mismatch ends
        // the test here. Warnings are expected in the order of the arguments.
        ASSERT_EQ(line.warnings.size(), c.warned.size());
        for (size_t i = 0; i < c.warned.size(); ++i) {
            EXPECT_EQ(line.warnings[i].rfind("warbloom: warning: '" + c.warned[i] +
                                                 "' comes after "
                                                 "the program's arguments",
                                             0),
                      0u);
            EXPECT_EQ(line.warnings[i].back(), '\n');
        }
    }
}

TEST(HostOptions, machine_names_are_the_option_values) {
    for (Machine machine : {Machine::kPc98, Machine::kPc98_8MHz, Machine::kDosV}) {
        // Goes from the machine to its name and back through the parser, so that a name changed in
        // one place and not in the other is noticed.
        const std::string option = "--machine=" + std::string(host::kind_name(machine));
        EXPECT_EQ(parse({option}).settings.machine, machine) << option;
    }
}

TEST(HostOptions, the_settings_file_gives_the_defaults_and_the_command_line_wins) {
    // The text mixes the forms a file may have: a comment, an empty line, a line ending in CR LF,
    // and spaces around the name and the '='. The CR must not become part of "dosv", and "  volume
    // = 50" must give 50.
    const std::string settings =
        "# my settings\n"
        "\n"
        "machine=dosv\r\n"
        "  volume = 50\n"
        "display=terminal\n"
        "speaker=machine\n";
    const CommandLine from_file = parse({"song.bgm"}, settings);
    // The settings below mean nothing if the file was refused, so the test stops here and shows
    // the parser's message.
    ASSERT_EQ(from_file.outcome, Outcome::run) << from_file.message;
    EXPECT_EQ(from_file.settings.machine, Machine::kDosV);
    EXPECT_EQ(from_file.settings.volume, 50);
    EXPECT_EQ(from_file.settings.display, front::DisplayKind::terminal);
    EXPECT_EQ(from_file.settings.speaker, front::Speaker::machine);
    EXPECT_EQ(from_file.program_args, Args{"song.bgm"});

    // "pc98" and "ideal" are also the built-in defaults, yet they must beat the file's "dosv" and
    // "machine": an option that was given counts even when its value equals the default. The
    // display is not given here and so keeps the file's value.
    const CommandLine both =
        parse({"--volume=20", "--machine", "pc98", "--speaker=ideal", "song.bgm"}, settings);
    EXPECT_EQ(both.settings.machine, Machine::kPc98);
    EXPECT_EQ(both.settings.volume, 20);
    EXPECT_EQ(both.settings.display, front::DisplayKind::terminal);
    EXPECT_EQ(both.settings.speaker, front::Speaker::ideal);
}

TEST(HostOptions, a_bad_line_of_the_settings_file_is_an_error_naming_the_file_and_the_line) {
    // The bad line is the third because each case puts "# mine" and "volume=40" before it. Comment
    // lines count towards the number.
    const std::string at = "warbloom: /home/me/.config/warbloom/warbloom.conf:3: ";
    const std::string hint = "\nTry 'warbloom --help' for more information.\n";
    struct Case {
        std::string line;
        std::string message;
    };
    // An unknown name is quoted as the file writes it, dashes included, since names in the file
    // have none: "--volume=50" is unknown here. A bad value is reported under the command line's
    // spelling, '--volume'. "check" is a known option that the file may not set, so it gets a
    // message of its own.
    const Case cases[] = {
        {"frob=1", "unknown option 'frob'"},
        {"--volume=50", "unknown option '--volume'"},
        {"volume=500",
         "invalid value '500' for option '--volume' (expected a whole number "
         "from 0 to 100)"},
        {"machine", "expected name=value, such as machine=dosv"},
        {"check=yes", "option 'check' is for the command line only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandLine line = parse({"song.bgm"}, "# mine\nvolume=40\n" + c.line + "\n");
        EXPECT_EQ(line.outcome, Outcome::error);
        EXPECT_EQ(line.message, at + c.message + hint);
        // The help is still there to read.
        EXPECT_EQ(parse({"--help"}, "# mine\nvolume=40\n" + c.line + "\n").outcome, Outcome::help);
    }
}

TEST(HostOptions, the_settings_file_lies_in_the_xdg_config_directory_else_in_home) {
    const char* const saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* const saved_home = std::getenv("HOME");
    // The values are copied before the first setenv, which may invalidate the pointers from
    // getenv. After that saved_xdg is only compared with null, to tell a variable that was unset
    // from one that was empty.
    const std::string xdg = saved_xdg != nullptr ? saved_xdg : "";
    const std::string home = saved_home != nullptr ? saved_home : "";
    ::setenv("HOME", "/home/me", 1);
    ::setenv("XDG_CONFIG_HOME", "/tmp/conf", 1);
    // The checks do not end the test when they fail, so the environment is still put back at the
    // end for the tests that follow in this process.
    EXPECT_EQ(front::settings_file_path(), "/tmp/conf/warbloom/warbloom.conf");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    // An empty variable counts as unset, and the path falls back to .config under HOME.
    EXPECT_EQ(front::settings_file_path(), "/home/me/.config/warbloom/warbloom.conf");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(front::settings_file_path(), "/home/me/.config/warbloom/warbloom.conf");
    ::setenv("HOME", home.c_str(), 1);
    // If the variable was not set at the start there is nothing to restore, because the test has
    // already removed it.
    if (saved_xdg != nullptr) {
        ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    }
}

}  // namespace
