// The command line: speed digits, the file name and its kind, the default
// song file made from the program's own path, and the usage screen.
#include <string>
#include <vector>

#include "app/app.h"
#include "app/texts.h"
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

// A name too long for the record is reported as a file that cannot be
// opened, exactly as a missing file of that kind is, even when the default
// song is there to play.
TEST(LongNames, a_name_too_long_for_the_record_is_reported_as_a_missing_file) {
    struct Run {
        int code;
        std::string console;
        std::string standard_output;
    };
    auto run = [](const std::string& name) {
        host::Machine machine(host::MachineKind::kPc98);
        host::CurrentMachine current(machine);
        test::reset_logic_state();
        const host::Recorder& recorded = machine.attach_recorder();
        host::FmDriver driver(machine);
        machine.dos().files().add_file("w.bgm", "CDE*");
        machine.at_time(24576, [&] { machine.type_key('q'); });
        Run r{test::run_program({"w.exe", name}), recorded.console, recorded.standard_output};
        EXPECT_TRUE(machine.errors().empty()) << test::joined_errors(machine);
        return r;
    };
    for (const char* ending : {".BGM", ".EFS", ".GXP"}) {
        const Run missing = run(std::string("NOSUCH") + ending);
        const Run long_name = run(std::string(196, 'A') + ending);
        EXPECT_EQ(long_name.code, 1) << ending;
        EXPECT_EQ(long_name.code, missing.code) << ending;
        EXPECT_EQ(long_name.console, missing.console) << ending;
        EXPECT_EQ(long_name.standard_output, missing.standard_output) << ending;
    }
    EXPECT_EQ(run(std::string(196, 'A') + ".BGM").console, APP_MSG_BGM_OPEN);
}

class UsageTest : public test::MachineTest,
                  public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UsageTest, prints_the_usage_screen_to_the_console_and_exits_1) {
    EXPECT_EQ(test::run_program(GetParam()), 1);
    EXPECT_EQ(m().recorder()->console, test::usage_from_reference_text());
    EXPECT_EQ(m().recorder()->console.size(), 1276u);
    EXPECT_TRUE(m().recorder()->standard_output.empty());
    EXPECT_EQ(app_settings.kind, FILE_KIND_NONE);  // nothing else looked at
}

INSTANTIATE_TEST_SUITE_P(Forms, UsageTest,
                         ::testing::Values(std::vector<std::string>{"w.exe", "-?"},
                                           std::vector<std::string>{"w.exe", "/?", "x.bgm"},
                                           std::vector<std::string>{"w.exe", "-?", "song.bgm"}));

TEST(UsageScreen, every_line_is_56_columns_and_cr_lf) {
    for (int i = 0; i < APP_USAGE_LINE_COUNT; ++i) {
        std::string line = APP_USAGE_LINES[i];
        ASSERT_EQ(line.size(), size_t{APP_USAGE_LINE_BYTES}) << "line " << i + 1;
        EXPECT_EQ(line.substr(56), "\r\n") << "line " << i + 1;
    }
    for (int blank : {4, 10, 12}) {
        EXPECT_EQ(std::string(APP_USAGE_LINES[blank - 1]), std::string(56, ' ') + "\r\n");
    }
    EXPECT_EQ(std::string(APP_USAGE_LINES[0]).substr(0, 54),
              "*** WARBLOOM : Your mouse wants to sing ! ver.1.10 ***");
    EXPECT_EQ(std::string(APP_USAGE_LINES[1]).substr(0, 38),
              std::string(15, ' ') + "--- Quirkade  vol.1 ---");
    // Line 3: 17 blanks, a 19-byte credit, 20 blanks.
    std::string credit = APP_USAGE_LINES[2];
    EXPECT_EQ(credit.find_first_not_of(' '), 17u);
    EXPECT_EQ(credit.find_last_not_of(" \r\n"), 17u + 19u - 1u);
    // Lines 14 and 15 name the program and its song file in lower case.
    EXPECT_NE(std::string(APP_USAGE_LINES[13]).find("warbloom.exe"), std::string::npos);
    EXPECT_NE(std::string(APP_USAGE_LINES[14]).find("warbloom.bgm"), std::string::npos);
    EXPECT_EQ(std::string(APP_USAGE_LINES[21]).find_first_not_of(' '), 10u);
}

TEST(FaceTable, holds_the_ten_faces_byte_for_byte) {
    const char* const expected[FACE_COUNT] = {
        "\xA5\x20\xA5\x29", "\xA5\x2E\xA5\x29", "\x5E\xA1\x5E\x29", "\x7E\xA1\x7E\x29",
        "\xDF\xA1\xDF\x29", "\xA5\x6F\xA5\x29", "\x5E\x6F\x5E\x29", "\xDF\x4F\xDF\x29",
        "\x7E\x4F\x7E\x29", "\x3B\x4F\x3B\x29"};
    for (int i = 0; i < FACE_COUNT; ++i) {
        EXPECT_STREQ(APP_FACES[i], expected[i]) << "face " << i;
    }
}

TEST(ClosingLines, are_the_title_and_an_attributed_credit) {
    EXPECT_STREQ(APP_CLOSING_TITLE, "warbloom : Your mouse wants to sing ! ver.1.10\r\n");
    std::string credits = APP_CLOSING_CREDITS;
    EXPECT_EQ(credits.rfind("\x1b[21m", 0), 0u);
    EXPECT_EQ(credits.substr(credits.size() - 5), "\x1b[m\r\n");
    EXPECT_STREQ(APP_SEQ_CURSOR_HIDE, "\x1b[>5h");
    EXPECT_STREQ(APP_SEQ_CURSOR_SHOW, "\x1b[>5l");
}

}  // namespace
