// The command line: speed digits, the file name and its kind, the default
// song file made from the program's own path; the usage screen and the
// messages of a file that cannot be opened, as a reader writes them.
#include <string>
#include <vector>

#include "app/app.h"
#include "system/host/fmdriver.h"
#include "tests/support.h"

namespace {

struct ArgCase {
    std::vector<std::string> args;  // argument 0 first
    const char* file_name;
    FileKind kind;
    int speed;
};

class ArgsTest : public test::MachineTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgsTest, sets_file_name_kind_and_speed) {
    const ArgCase& c = GetParam();
    test::Argv argv(c.args);
    app_read_arguments(argv.argc(), argv.argv());
    EXPECT_STREQ(app_settings.file_name, c.file_name);
    EXPECT_EQ(app_settings.kind, c.kind);
    EXPECT_EQ(app_settings.speed_factor, c.speed);
    EXPECT_TRUE(m().recorder()->console.empty());
}

const char* const kExe = "C:\\GAMES\\WARBLOOM.EXE";
const char* const kDefault = "c:\\games\\warbloom.bgm";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgsTest,
    ::testing::Values(
        ArgCase{{kExe}, kDefault, FILE_KIND_BGM, 2},
        ArgCase{{kExe, "0"}, kDefault, FILE_KIND_BGM, 0},
        ArgCase{{kExe, "4"}, kDefault, FILE_KIND_BGM, 4},
        ArgCase{{kExe, "SONG.EFS", "3"}, "song.efs", FILE_KIND_EFS, 3},
        ArgCase{{kExe, "a.bgm", "1", "4"}, "a.bgm", FILE_KIND_BGM, 4},
        ArgCase{{kExe, "a.bgm", "x", "y", "3"}, "a.bgm", FILE_KIND_BGM, 2},
        ArgCase{{kExe, "a.bgm", "2"}, "a.bgm", FILE_KIND_BGM, 2},
        ArgCase{{kExe, "Tune.GXP", "0"}, "tune.gxp", FILE_KIND_GXP, 0},
        ArgCase{{kExe, "song.txt"}, kDefault, FILE_KIND_BGM, 2},
        ArgCase{{kExe, "-h"}, kDefault, FILE_KIND_BGM, 2},
        ArgCase{{kExe, ".bgm"}, ".bgm", FILE_KIND_BGM, 2},
        ArgCase{{kExe, "bgm"}, kDefault, FILE_KIND_BGM, 2},
        // A Shift-JIS name: only A-Z change, trail bytes in that range too.
        ArgCase{{kExe, "\x83\x41\x83Z.BGM"}, "\x83\x61\x83z.bgm", FILE_KIND_BGM, 2},
        // A program path without ".exe" keeps all of it.
        ArgCase{{"/opt/Warbloom/warbloom"}, "/opt/warbloom/warbloom.bgm", FILE_KIND_BGM, 2},
        ArgCase{{"A:\\WB.COM", "3"}, "a:\\wb.com.bgm", FILE_KIND_BGM, 3}));

using ArgsLimits = test::MachineTest;

TEST_F(ArgsLimits, a_name_that_does_not_fit_the_record_is_left_empty_and_never_overruns_it) {
    struct Case {
        std::string program;
        std::string first;  // empty: no argument 1
        std::string expected;
        FileKind kind;
    };
    const std::string a123(123, 'A');
    const std::string lower123(123, 'a');
    for (const Case& c : {
             // 127 bytes fit the record with its NUL; 128 do not.
             Case{"w.exe", a123 + ".BGM", lower123 + ".bgm", FILE_KIND_BGM},
             Case{"w.exe", a123 + "A.BGM", "", FILE_KIND_BGM},
             Case{"w.exe", std::string(300, 'A') + ".EFS", "", FILE_KIND_EFS},
             Case{"w.exe", std::string(70000, 'A') + ".GXP", "", FILE_KIND_GXP},
             // A long name with another ending is no file to play: the default.
             Case{"w.exe", std::string(300, 'A') + ".TXT", "w.bgm", FILE_KIND_BGM},
             // The default name: the path less ".exe", with ".bgm".
             Case{a123 + ".EXE", "", lower123 + ".bgm", FILE_KIND_BGM},
             Case{a123 + "A.EXE", "", "", FILE_KIND_BGM},
             Case{a123 + "A", "", "", FILE_KIND_BGM},
         }) {
        test::Argv argv(c.first.empty() ? std::vector<std::string>{c.program}
                                        : std::vector<std::string>{c.program, c.first});
        app_read_arguments(argv.argc(), argv.argv());
        EXPECT_EQ(std::string(app_settings.file_name), c.expected) << c.first.size();
        EXPECT_EQ(app_settings.kind, c.kind) << c.first.size();
    }
}

// A file that cannot be opened gets its kind's message and exit code 1, even
// when the default song is there to play: a missing one, and one whose name
// is too long for the record alike.
TEST(BadFiles, a_file_that_cannot_be_opened_gets_its_kinds_message) {
    struct Run {
        int code;
        std::string console;
        std::string standard_output;
    };
    auto run = [](const std::string& name) {
        host::Machine machine(host::MachineKind::kPc98);
        host::CurrentMachine current(machine);
        front::reset_logic_state();
        const host::Recorder& recorded = machine.attach_recorder();
        host::FmDriver driver(machine);
        machine.dos().files().add_file("w.bgm", "CDE*");
        machine.at_time(24576, [&] { machine.type_key('q'); });
        Run r{test::run_program({"w.exe", name}), recorded.console, recorded.standard_output};
        EXPECT_TRUE(machine.errors().empty()) << test::joined_errors(machine);
        return r;
    };
    struct Case {
        const char* ending;
        const char* console;  // as a reader writes it
        const char* standard_output;
    };
    for (const Case& c : {
             Case{".BGM", "bgm-fileがオープンできません\r\n", ""},
             Case{".EFS", "efs-fileがオープンできません\r\n", ""},
             // The driver reads the file: one it cannot is not in its format,
             // said in a line of its own on standard output, where DOS's text
             // mode makes each LF a CR LF.
             Case{".GXP", "", "gx-fileのFORMATが異なります\r\r\n\r\n"},
         }) {
        for (const std::string& name :
             {std::string("NOSUCH") + c.ending, std::string(196, 'A') + c.ending}) {
            SCOPED_TRACE(name.substr(0, 10));
            const Run r = run(name);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.console, test::cp932(c.console));
            EXPECT_EQ(r.standard_output, test::cp932(c.standard_output));
        }
    }
}

class UsageTest : public test::MachineTest,
                  public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UsageTest, prints_the_usage_screen_to_the_console_and_exits_1) {
    EXPECT_EQ(test::run_program(GetParam()), 1);
    EXPECT_EQ(m().recorder()->console, test::usage_from_reference_text());
    EXPECT_EQ(m().recorder()->console.size(), 1276u);  // 22 lines of 56 columns and CR LF
    EXPECT_TRUE(m().recorder()->standard_output.empty());
    EXPECT_EQ(app_settings.kind, FILE_KIND_NONE);  // nothing else looked at
}

INSTANTIATE_TEST_SUITE_P(Forms, UsageTest,
                         ::testing::Values(std::vector<std::string>{"w.exe", "-?"},
                                           std::vector<std::string>{"w.exe", "/?", "x.bgm"},
                                           std::vector<std::string>{"w.exe", "-?", "song.bgm"}));

}  // namespace
