// The Linux program as a user runs it: host options, the console to a
// file, standard output and exit codes.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/texts.h"
#include "tests/support.h"

namespace {

struct ProgramRun {
    int code;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the built program with `args` (a shell word list), stdin closed.
ProgramRun run_warbloom(const std::string& args, const std::string& tag) {
    std::string base = test::temp_path(tag);
    std::string cmd =
        std::string(WARBLOOM_EXE) + " " + args + " </dev/null >" + base + ".out 2>" + base + ".err";
    int status = std::system(cmd.c_str());
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(base + ".out"),
                      slurp(base + ".err")};
}

std::string usage_bytes() {
    std::string all;
    for (const char* line : APP_USAGE_LINES) {
        all += line;
    }
    return all;
}

TEST(Program, usage_screen_goes_to_the_console_file_byte_for_byte) {
    for (const char* form : {"-?", "/? x.bgm"}) {
        std::string console = test::temp_path("console.bin");
        ProgramRun r = run_warbloom("--console=" + console + " " + form, "usage");
        EXPECT_EQ(r.code, 1) << form;
        EXPECT_EQ(slurp(console), usage_bytes()) << form;
        EXPECT_EQ(slurp(console).size(), 1276u);
        EXPECT_EQ(r.out, "") << form;
        EXPECT_EQ(r.err, "") << form;
    }
}

TEST(Program, usage_screen_without_a_terminal_shows_as_utf8) {
    ProgramRun r = run_warbloom("-?", "usage_utf8");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("*** WARBLOOM : Your mouse wants to sing ! ver.1.10 ***"),
              std::string::npos);
    EXPECT_NE(r.out.find("あなた～の～リードで～マウス～も～歌う～。"), std::string::npos);
}

TEST(Program, host_options_answer_and_refuse) {
    ProgramRun help = run_warbloom("--help", "help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--machine"), std::string::npos);
    ProgramRun version = run_warbloom("--version", "version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("warbloom 1.10", 0), 0u);
    ProgramRun bad = run_warbloom("--frob", "bad");
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("--frob"), std::string::npos);
}

TEST(Program, every_machine_kind_runs_the_program) {
    for (const char* kind : {"pc98", "pc98-8mhz", "dosv"}) {
        std::string console = test::temp_path("kind.bin");
        ProgramRun r = run_warbloom(
            std::string("--machine=") + kind + " --console=" + console + " nosuch.bgm", "kind");
        EXPECT_EQ(r.code, 1) << kind;
        EXPECT_EQ(r.err, "") << kind;
    }
}

}  // namespace
