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
        // A run that ends in exit 1 replaces no file: the console goes to a
        // descriptor's file, written in place.
        std::string console = test::temp_path("console.bin");
        ProgramRun r = run_warbloom("--console=/dev/fd/3 3>" + console + " " + form, "usage");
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

TEST(Program, check_without_a_file_checks_the_default_song_and_names_it) {
    const ProgramRun r = run_warbloom("--check", "check_default");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(first.find("/warbloom.bgm: BGM file (the default song file), 16 songs") !=
                std::string::npos)
        << first;
    EXPECT_EQ(first.find("c:\\"), std::string::npos);
}

TEST(Program, a_pipe_gets_the_text_without_escape_sequences) {
    const std::string base = test::temp_path("pipe");
    const std::string song = std::string(WARBLOOM_ASSETS) + "/warbloom.bgm";
    const std::string run =
        std::string(WARBLOOM_EXE) + " --clock=fast --input=none --audio=none --time-limit=2 ";
    ASSERT_EQ(std::system((run + song + " 0 </dev/null 2>/dev/null | cat >" + base).c_str()), 0);
    const std::string piped = slurp(base);
    EXPECT_NE(piped.find("warbloom : Your mouse wants to sing ! ver.1.10"), std::string::npos);
    EXPECT_EQ(piped.find('\x1b'), std::string::npos);
    // The console file keeps the program's own bytes, sequences and all.
    const ProgramRun raw =
        run_warbloom("--clock=fast --input=none --audio=none --time-limit=2 --console=" + base +
                         ".con " + song + " 0",
                     "pipe_raw");
    EXPECT_EQ(raw.code, 0);
    EXPECT_NE(slurp(base + ".con").find('\x1b'), std::string::npos);
}

TEST(Program, each_refusal_and_a_name_that_is_no_song_file_get_an_english_line) {
    const std::string dir = test::temp_path("refusals");
    ASSERT_EQ(std::system(("mkdir -p " + dir + " && : >" + dir + "/empty.bgm").c_str()), 0);
    const std::string gxp = std::string(WARBLOOM_ASSETS) + "/warbloom.gxp";
    struct Case {
        std::string args;
        int code;
        bool on_stdout;  // the line is in the report on standard output (--check)
        std::string line;
    };
    const Case cases[] = {
        {dir + "/nosuch.bgm", 1, false,
         "warbloom: cannot open '" + dir + "/nosuch.bgm': No such file or directory\n"},
        {dir + "/empty.bgm", 1, false,
         "warbloom: cannot play '" + dir +
             "/empty.bgm': the song file's format is wrong: its first song holds no note or "
             "rest\n"},
        {"--fm=off " + gxp, 1, false,
         "warbloom: cannot play '" + gxp +
             "': the FM driver (gxdrv.com) is not resident: --fm=off leaves it out\n"},
        {"--time-limit=1 song.txt", 0, false,
         "warbloom: warning: 'song.txt' is not a song, effect or FM sound file (.bgm, .efs or "
         ".gxp): the program plays its default song '"},
        {"--check " + dir + "/nosuch.gxp", 2, true,
         "(cannot open '" + dir + "/nosuch.gxp': No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = run_warbloom(
            "--clock=fast --input=none --audio=none --console=/dev/null " + c.args, "refusal");
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE((c.on_stdout ? r.out : r.err).find(c.line), std::string::npos) << r.out << r.err;
    }
}

TEST(Program, the_settings_file_is_read_from_the_config_directory) {
    const std::string config = test::temp_path("config");
    ASSERT_EQ(std::system(("mkdir -p " + config + "/warbloom && printf '# mine\\nvolume=500\\n' >" +
                           config + "/warbloom/warbloom.conf")
                              .c_str()),
              0);
    const std::string cmd = "XDG_CONFIG_HOME=" + config + " " + std::string(WARBLOOM_EXE) +
                            " --input=none --audio=none song.bgm </dev/null >/dev/null 2>" +
                            config + "/err";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_EQ(slurp(config + "/err"),
              "warbloom: " + config +
                  "/warbloom/warbloom.conf:2: invalid value '500' for option '--volume' "
                  "(expected a whole number from 0 to 100)\n"
                  "Try 'warbloom --help' for more information.\n");
}

}  // namespace
