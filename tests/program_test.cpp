// The Linux program as a user runs it: host options, the console to a
// file, standard output and exit codes.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

TEST(Program, usage_screen_goes_to_the_console_file_byte_for_byte) {
    for (const char* form : {"-?", "/? x.bgm"}) {
        std::string console = test::temp_path("console.bin");
        ProgramRun r = run_warbloom("--console=" + console + " " + form, "usage");
        EXPECT_EQ(r.code, 1) << form;
        EXPECT_EQ(slurp(console), test::usage_from_reference_text()) << form;
        EXPECT_EQ(slurp(console).size(), 1276u);
        EXPECT_EQ(r.out, "") << form;
        EXPECT_EQ(r.err, "warbloom: that is the program's own usage screen (" +
                             std::string(form).substr(0, 2) +
                             "); to play, run warbloom [file] [digit] (warbloom --help tells "
                             "more)\n")
            << form;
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

// The middle half-period, in samples, of the tone in a 16-bit mono WAV
// file: the median gap between sign changes (0 when it is silent).
double median_half_period(const std::string& wav) {
    std::vector<long> gaps;
    long last = -1;
    bool negative = false;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
        auto s = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) |
                                      (static_cast<uint8_t>(wav[i + 1]) << 8));
        long at = static_cast<long>((i - 44) / 2);
        if (at > 0 && (s < 0) != negative) {
            if (last >= 0) {
                gaps.push_back(at - last);
            }
            last = at;
        }
        negative = s < 0;
    }
    if (gaps.empty()) {
        return 0;
    }
    std::sort(gaps.begin(), gaps.end());
    return static_cast<double>(gaps[gaps.size() / 2]);
}

// An effect of 200 values of 20 Hz, in automatic play for two seconds. The
// beeper's lowest tone is its counter's largest divisor, 65535: 20 Hz is
// below it on the PC-9801 (37.5 Hz from 2,457,600 Hz, 30.5 Hz from
// 1,996,800 Hz), within reach on the PC/AT (1,193,180 Hz / 59659).
TEST(Program, the_machine_kind_sets_the_beepers_clock) {
    std::string efs = test::temp_path("low.efs");
    {
        std::ofstream out(efs, std::ios::binary);
        for (int i = 0; i < 200; ++i) {
            out << "20 ";
        }
        out << "0\n";
    }
    struct Case {
        const char* kind;
        double half_period;  // samples at 48 kHz
    };
    for (Case c : {Case{"pc98", 640.0}, Case{"pc98-8mhz", 787.7}, Case{"dosv", 1200.0}}) {
        std::string wav = test::temp_path("kind.wav");
        ProgramRun r = run_warbloom(std::string("--machine=") + c.kind +
                                        " --clock=fast --input=none --time-limit=2 --audio=" + wav +
                                        " --console=/dev/null " + efs + " 0",
                                    "kind");
        EXPECT_EQ(r.code, 0) << c.kind;
        EXPECT_EQ(r.err, "") << c.kind;
        EXPECT_NEAR(median_half_period(slurp(wav)), c.half_period, 2.0) << c.kind;
        std::remove(wav.c_str());
    }
    std::remove(efs.c_str());
}

}  // namespace
