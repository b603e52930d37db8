// The Linux program where its files and signals fail it: outputs on a full
// disk (one line on standard error, a non-zero exit, a WAV valid or gone),
// inputs that are no regular file (a message and a prompt exit, never a
// wait), outputs refused before anything is written (under any spelling,
// over a file the run reads, one that cannot be opened), outputs left whole
// or as they were by a run that ends in an error or by a signal, an SDL
// library that cannot be had (no window, the sound in silence, never a
// crash), and signals in a pseudo-terminal that find the terminal put back.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/sound/audio_sdl.h"
#include "tests/support.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Every "{dir}" in `text` as `dir`.
std::string with_dir(std::string text, const std::string& dir) {
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
        text.replace(at, 5, dir);
    }
    return text;
}

struct ProgramRun {
    int code;  // the exit status, 124 when it did not end in time, -1 for a signal
    std::string out, err;
};

// Runs the built program through the shell: `args` (shell words, stdin
// closed unless they say otherwise), stopped if it has not ended after 10 s
// (these runs take a fraction of a second, a few under the sanitizers on a
// busy host; a hang took for ever). `env`: variables set for the program
// ("NAME=value ...", or env's own options); `wrapper`: a command that runs
// the rest (env and the program) as its arguments.
ProgramRun run(const std::string& args, const std::string& dir, const std::string& env = "",
               const std::string& wrapper = "") {
    // The redirections first: a case's own come after them and win.
    const std::string cmd = "timeout 10 " + wrapper + " env " + env + " " +
                            std::string(WARBLOOM_EXE) + " </dev/null >" + dir + "/run.out 2>" +
                            dir + "/run.err " + args;
    const int status = std::system(cmd.c_str());
    return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir + "/run.out"),
                      slurp(dir + "/run.err")};
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    }
    return v;
}

// A WAV file whose header's sizes are what the file holds.
bool valid_wav(const std::string& bytes) {
    return bytes.size() >= 44 && bytes.starts_with("RIFF") && le32(bytes, 4) == bytes.size() - 8 &&
           bytes.compare(36, 4, "data") == 0 && le32(bytes, 40) == bytes.size() - 44;
}

// A directory of the test's own, and in it "full": a small file system with
// one page left free (when this process may mount one), for the outputs
// that fill it.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::temp_path(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0) << std::strerror(errno);
        full_ = dir_ + "/full";
        ASSERT_EQ(::mkdir(full_.c_str(), 0755), 0);
        mounted_ = ::mount("tmpfs", full_.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (mounted_) {
            // Filled, then one page given back.
            const std::string filler = full_ + "/filler";
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
            const std::string block(4096, 'x');
            off_t size = 0;
            while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
                size += 4096;
            }
            ASSERT_EQ(::ftruncate(fd, size - 4096), 0);
            ::close(fd);
        }
    }
    void TearDown() override {
        if (mounted_) {
            ::umount(full_.c_str());
        }
        if (!HasFailure()) {
            std::system(("rm -rf '" + dir_ + "'").c_str());
        }
    }

    std::string dir_, full_;
    bool mounted_ = false;
};

struct FullCase {
    const char* name;
    const char* args;  // "{dir}": the test's directory
    bool needs_mount;  // the output is on the full file system
    const char* err;   // standard error, whole
    const char* wav;   // a WAV file that must be valid or absent, or ""
};

TEST_F(Faults, an_output_that_fails_says_so_in_one_line_and_the_exit_is_not_0) {
    const std::string fast = "--clock=fast --input=none ";
    const std::string song = std::string(WARBLOOM_ASSETS) + "/warbloom.bgm";
    const std::vector<FullCase> cases = {
        {"console to /dev/full", "--audio=none --time-limit=5 --console=/dev/full", false,
         "warbloom: cannot write the console to '/dev/full': No space left on device\n", ""},
        {"record to /dev/full",
         "--audio=none --time-limit=1 --console={dir}/c.bin --record=/dev/full", false,
         "warbloom: cannot write the input trace to '/dev/full': No space left on device\n", ""},
        {"standard output to /dev/full",
         "--audio=none --fm=off --console={dir}/c.bin {gxp} >/dev/full", false,
         "warbloom: cannot write to standard output: No space left on device\n", ""},
        {"WAV on a full disk", "--time-limit=30 --console={dir}/c.bin --audio={dir}/full/s.wav",
         true, "warbloom: cannot write the sound to '{dir}/full/s.wav': No space left on device\n",
         "{dir}/full/s.wav"},
        {"console on a full disk", "--audio=none --time-limit=300 --console={dir}/full/c.bin", true,
         "warbloom: cannot write the console to '{dir}/full/c.bin': No space left on device\n", ""},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_mount && !mounted_) {
            std::printf("skipped (no file system of our own can be mounted): %s\n", c.name);
            continue;
        }
        std::string args = with_dir(c.args, dir_);
        const size_t gxp = args.find("{gxp}");
        if (gxp != std::string::npos) {
            args.replace(gxp, 5, std::string(WARBLOOM_ASSETS) + "/warbloom.gxp");
        }
        const ProgramRun r = run(fast + args + " " + song, dir_);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err, with_dir(c.err, dir_));
        const std::string wav = with_dir(c.wav, dir_);
        if (!wav.empty() && exists(wav)) {
            EXPECT_TRUE(valid_wav(slurp(wav)));
        }
    }
}

struct RefusedCase {
    const char* name;
    const char* args;
    int code;
    const char* err;  // standard error, whole; "": the console says the song file cannot be opened
};

TEST_F(Faults, a_run_that_cannot_go_ahead_ends_at_once_and_destroys_nothing) {
    ASSERT_EQ(::mkfifo((dir_ + "/fifo.bgm").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir_ + "/fifo.trace").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir_ + "/dir.bgm").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ + "/dir.trace").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir_ + "/zero.bgm").c_str()), 0);
    put(dir_ + "/huge.trace", "");
    ASSERT_EQ(::truncate((dir_ + "/huge.trace").c_str(), (off_t{64} << 20) + 1), 0);
    const std::string song = slurp(std::string(WARBLOOM_ASSETS) + "/warbloom.bgm");
    put(dir_ + "/mine.bgm", song);
    ASSERT_EQ(::symlink("mine.bgm", (dir_ + "/mine.vgm").c_str()), 0);
    put(dir_ + "/keep.wav", "the sound of an earlier run");
    put(dir_ + "/in.trace", "0 key q\n");
    // The program's own message for a song file it cannot open, on the console
    // (to a descriptor, written in place: a run that ends in exit 1 replaces
    // no file).
    const ProgramRun missing = run(with_dir("--clock=fast --input=none --audio=none "
                                            "--console=/dev/fd/3 3>{dir}/run.con {dir}/missing.bgm",
                                            dir_),
                                   dir_);
    ASSERT_EQ(missing.code, 1);
    const std::string cannot_open = slurp(dir_ + "/run.con");
    ASSERT_FALSE(cannot_open.empty());

    const std::vector<RefusedCase> cases = {
        {"a FIFO as the song file", "--console=/dev/fd/3 3>{dir}/run.con {dir}/fifo.bgm", 1,
         "warbloom: cannot open '{dir}/fifo.bgm': it is not a regular file\n"},
        {"a directory as the song file", "--console=/dev/fd/3 3>{dir}/run.con {dir}/dir.bgm", 1,
         "warbloom: cannot open '{dir}/dir.bgm': it is a directory\n"},
        {"/dev/zero as the song file", "--console=/dev/fd/3 3>{dir}/run.con {dir}/zero.bgm", 1,
         "warbloom: cannot open '{dir}/zero.bgm': it is not a regular file\n"},
        {"a FIFO as the trace", "--input={dir}/fifo.trace", 2,
         "warbloom: cannot read the input trace '{dir}/fifo.trace': it is not a regular file\n"},
        {"a directory as the trace", "--input={dir}/dir.trace", 2,
         "warbloom: cannot read the input trace '{dir}/dir.trace': it is a directory\n"},
        {"/dev/zero as the trace", "--input=/dev/zero", 2,
         "warbloom: cannot read the input trace '/dev/zero': it is not a regular file\n"},
        {"a trace over 64 MiB", "--input={dir}/huge.trace", 2,
         "warbloom: cannot read the input trace '{dir}/huge.trace': it is larger than 64 MiB\n"},
        {"the console to the song file", "--console={dir}/mine.bgm {dir}/mine.bgm", 2,
         "warbloom: cannot write the console to '{dir}/mine.bgm': it is the song file of the "
         "run\n"},
        {"the record to the trace replayed", "--input={dir}/in.trace --record={dir}/in.trace", 2,
         "warbloom: cannot write the input trace to '{dir}/in.trace': it is the input trace of "
         "the run\n"},
        {"a console path that cannot be written, with a WAV",
         "--audio={dir}/keep.wav --console={dir}/no/such/dir/c.bin", 2,
         "warbloom: cannot write the console to '{dir}/no/such/dir/c.bin': No such file or "
         "directory\n"},
        {"the sound and the console to one new file",
         "--audio={dir}/new.wav --console={dir}/new.wav", 2,
         "warbloom: cannot write the console to '{dir}/new.wav': the sound goes there too\n"},
        {"the VGM file and the console to one new file",
         "--vgm={dir}/new.vgm --console={dir}/new.vgm", 2,
         "warbloom: cannot write the console to '{dir}/new.vgm': the VGM file goes there too\n"},
        {"the VGM file through a link to the song file", "--vgm={dir}/mine.vgm {dir}/mine.bgm", 2,
         "warbloom: cannot write the VGM file to '{dir}/mine.vgm': it is the song file of the "
         "run\n"},
        {"a VGM path that cannot be written", "--vgm={dir}/no/such/dir/out.vgm", 2,
         "warbloom: cannot write the VGM file to '{dir}/no/such/dir/out.vgm': No such file or "
         "directory\n"},
        {"the MIDI file and the console to one new file",
         "--midi={dir}/new.mid --console={dir}/new.mid", 2,
         "warbloom: cannot write the console to '{dir}/new.mid': the MIDI file goes there too\n"},
        {"a MIDI path that cannot be written", "--midi={dir}/no/such/dir/out.mid", 2,
         "warbloom: cannot write the MIDI file to '{dir}/no/such/dir/out.mid': No such file or "
         "directory\n"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir_ + "/run.con").c_str());
        const ProgramRun r = run("--clock=fast --audio=none " + with_dir(c.args, dir_), dir_);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.err, with_dir(c.err, dir_));
        if (c.code == 1) {
            EXPECT_EQ(slurp(dir_ + "/run.con"), cannot_open);  // the program's own message
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(slurp(dir_ + "/mine.bgm"), song);
    EXPECT_EQ(slurp(dir_ + "/keep.wav"), "the sound of an earlier run");
    EXPECT_EQ(slurp(dir_ + "/in.trace"), "0 key q\n");
    EXPECT_FALSE(exists(dir_ + "/new.wav"));
    EXPECT_FALSE(exists(dir_ + "/new.vgm"));
    EXPECT_FALSE(exists(dir_ + "/new.mid"));
}

// The peak resident memory of `args` run as run() runs them, in KiB, or -1
// when /usr/bin/time is not there to measure it; the exit status in `code`.
// (A minute to end: the sanitizers' build on a busy host is slow.)
long peak_kib(const std::string& args, const std::string& dir, int& code) {
    if (::access("/usr/bin/time", X_OK) != 0) {
        return -1;
    }
    const std::string cmd = "/usr/bin/time -f %M -o " + dir + "/rss timeout 60 " +
                            std::string(WARBLOOM_EXE) + " </dev/null >" + dir + "/run.out 2>" +
                            dir + "/run.err " + args;
    const int status = std::system(cmd.c_str());
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string rss = slurp(dir + "/rss");
    const size_t last = rss.find_last_of("0123456789");
    const size_t first = rss.find_last_not_of("0123456789", last);
    return last == std::string::npos ? -1 : std::stol(rss.substr(first + 1, last - first));
}

TEST_F(Faults, a_check_of_what_is_no_regular_file_ends_at_once_with_the_program_s_message) {
    ASSERT_EQ(::mkfifo((dir_ + "/fifo.bgm").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir_ + "/dir.bgm").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir_ + "/zero.bgm").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", (dir_ + "/random.efs").c_str()), 0);
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"fifo.bgm", "it is not a regular file"},
        {"dir.bgm", "it is a directory"},
        {"zero.bgm", "it is not a regular file"},
        {"random.efs", "it is not a regular file"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        const std::string path = dir_ + "/" + name;
        const ProgramRun r = run("--check " + path, dir_);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(r.out.ends_with("  (cannot open '" + path + "': " + why + ")\n")) << r.out;
        EXPECT_LT(r.out.size(), 1000u);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Faults, a_check_of_a_huge_song_file_takes_the_memory_of_what_the_program_reads) {
    // A song, then 200 MB of blanks: read through, never kept.
    const std::string path = dir_ + "/huge.bgm";
    put(path, "T120 CDE\n" + std::string(1 << 20, ' ') + "\n");
    const std::string small = run("--check " + path, dir_).out;
    ASSERT_EQ(::truncate(path.c_str(), off_t{200} << 20), 0);
    int code = -1;
    const long kib = peak_kib("--check " + path, dir_, code);
    if (kib < 0) {
        GTEST_SKIP() << "no /usr/bin/time";
    }
    EXPECT_EQ(code, 1);  // the zero bytes past the blanks are a finding
    EXPECT_LT(kib, 64 * 1024);
    // What the program reads is all the checker tells: the same report, but
    // for the zero bytes now past the blanks.
    const std::string huge = slurp(dir_ + "/run.out");
    EXPECT_EQ(huge.substr(0, huge.find('\n')), small.substr(0, small.find('\n')));
}

struct EscapedCase {
    const char* name;
    const char* env;    // "{dir}": as in args
    const char* args;   // "{dir}", "{name}": a file name with an OSC sequence and a line end
    int lines;          // of standard output and standard error together
    const char* shown;  // found in them
};

TEST_F(Faults, text_from_files_and_file_names_reaches_the_terminal_escaped) {
    // A title that would clear the screen, reset the terminal, switch its
    // character set, hide the text and ask for a report; a name that would
    // set the window's title and forge a line.
    const std::string song =
        "\"Hi\x1b[2J\x1b"
        "c\x1b(0\x07\x1b[8m\x1b[6n\" T120 CDE\n";
    const std::string odd = "t\x1b]0;x\x07\nfake.bgm";
    put(dir_ + "/" + odd, song);
    // The loader splits its path at ';' and ':': a library's directory that
    // would clear the screen.
    ASSERT_EQ(::mkdir((dir_ + "/l\x1b[2J\x07\nlib").c_str(), 0755), 0);
    put(dir_ + "/l\x1b[2J\x07\nlib/libSDL2-2.0.so.0", "no library");
    const std::string name = "\"$(printf '" + dir_ + "/t\\033]0;x\\007\\nfake.bgm')\"";
    const std::string shown_name = dir_ + "/t\\x1B]0;x\\x07\\x0Afake.bgm";
    const std::vector<EscapedCase> cases = {
        {"a title in --check", "", "--check {name}", 3,
         "song 1 \"Hi\\x1B[2J\\x1Bc\\x1B(0\\x07\\x1B[8m\\x1B[6n\""},
        {"a file name in --check", "", "--check {name}", 3, "{shown}: BGM file"},
        {"a file name in --piece", "", "--clock=fast --input=none --audio=none --piece=5 {name}", 1,
         "'{shown}' has 1 piece"},
        {"an option after the program's arguments", "",
         "--clock=fast --input=none --audio=none --time-limit=0.1 --console={dir}/c.bin {name} "
         "\"$(printf -- '--x\\033]0;\\nforged')\"",
         1, "warning: '--x\\x1B]0;\\x0Aforged' comes after"},
        {"a library's path in the window's refusal",
         "DISPLAY=:0 LD_LIBRARY_PATH=\"$(printf '{dir}/l\\033[2J\\007\\nlib')\"",
         "--display=window --audio=none", 1, "{dir}/l\\x1B[2J\\x07\\x0Alib/libSDL2-2.0.so.0: "},
    };
    for (const EscapedCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.env).find("SDL") != std::string::npos &&
            !front::SdlAudioSink::available()) {
            continue;  // built without SDL
        }
        std::string args = with_dir(c.args, dir_);
        if (const size_t at = args.find("{name}"); at != std::string::npos) {
            args.replace(at, 6, name);
        }
        std::string shown = with_dir(c.shown, dir_);
        if (const size_t at = shown.find("{shown}"); at != std::string::npos) {
            shown.replace(at, 7, shown_name);
        }
        const ProgramRun r = run(args, dir_, with_dir(c.env, dir_));
        const std::string both = r.out + r.err;
        EXPECT_NE(both.find(shown), std::string::npos) << both;
        int lines = 0;
        for (const char ch : both) {
            lines += ch == '\n';
            EXPECT_TRUE(ch == '\n' || (static_cast<uint8_t>(ch) >= 0x20 && ch != 0x7F))
                << static_cast<int>(ch) << " in " << both;
        }
        EXPECT_EQ(lines, c.lines) << both;
    }
}

TEST_F(Faults, the_check_the_help_and_the_version_say_that_standard_output_failed) {
    const std::string song = std::string(WARBLOOM_ASSETS) + "/warbloom.bgm";
    for (const std::string& args :
         {"--check " + song, std::string("--help"), std::string("--version")}) {
        SCOPED_TRACE(args);
        const ProgramRun r = run(args + " >/dev/full", dir_);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, "warbloom: cannot write to standard output: No space left on device\n");
    }
}

TEST_F(Faults, a_trace_at_its_size_bound_takes_about_its_size_and_a_bad_word_a_few_dozen_bytes) {
    constexpr size_t kBound = size_t{64} << 20;
    // One word of NUL bytes the size of the bound, and a million events in
    // it: every line a motion at the start.
    put(dir_ + "/nul.trace", std::string(kBound, '\0'));
    const std::string line = "0 move 1 1 # one motion of many, each on a line of 64 bytes ...\n";
    std::string moves;
    moves.reserve(kBound);
    while (moves.size() + line.size() <= kBound) {
        moves += line;
    }
    put(dir_ + "/moves.trace", moves);
    moves = std::string();
    const std::string fast = "--clock=fast --audio=none --console=/dev/null --time-limit=1 ";
    const ProgramRun bad = run(fast + "--input=" + dir_ + "/nul.trace", dir_);
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.starts_with("warbloom: " + dir_ + "/nul.trace:1: '\\x00\\x00"))
        << bad.err.substr(0, 500);
    EXPECT_TRUE(
        bad.err.ends_with("\\x00...' is not a time in seconds (such as 1.250: up to 9 "
                          "digits each side of the point)\n"))
        << bad.err.substr(0, 500);
    EXPECT_LT(bad.err.size(), 400u);
    const std::pair<const char*, int> traces[] = {{"nul.trace", 2}, {"moves.trace", 0}};
    for (const auto& [name, status] : traces) {
        SCOPED_TRACE(name);
        int code = -1;
        const long kib = peak_kib(fast + "--input=" + dir_ + "/" + name, dir_, code);
        if (kib < 0) {
            GTEST_SKIP() << "no /usr/bin/time";
        }
        EXPECT_EQ(code, status);
        EXPECT_LT(kib, 2 * static_cast<long>(kBound >> 10));
    }
}

TEST_F(Faults, with_standard_output_closed_the_console_file_holds_only_the_console) {
    // The sample GXP file without the FM driver: a message on standard output.
    const std::string args = "--clock=fast --input=none --audio=none --fm=off --console=" + dir_ +
                             "/c.bin " + std::string(WARBLOOM_ASSETS) + "/warbloom.gxp";
    const ProgramRun open = run(args, dir_);
    const std::string console = slurp(dir_ + "/c.bin");
    ASSERT_NE(open.out, "");
    const ProgramRun closed = run(args + " >&-", dir_);
    EXPECT_EQ(closed.code, open.code);
    EXPECT_EQ(slurp(dir_ + "/c.bin"), console);
}

TEST_F(Faults, a_malformed_gxp_file_is_named_on_standard_error_by_the_driver) {
    put(dir_ + "/bad.gxp", "GXP1\nT120 C D\nE Q\nEND\n");
    const ProgramRun good = run("--clock=fast --input=none --audio=none --time-limit=1 " +
                                    std::string(WARBLOOM_ASSETS) + "/warbloom.gxp",
                                dir_);
    const ProgramRun bad =
        run("--clock=fast --input=none --audio=none --time-limit=1 " + dir_ + "/bad.gxp", dir_);
    EXPECT_EQ(good.err, "");
    EXPECT_EQ(bad.err,
              "warbloom: the FM driver refuses the GXP data: line 3: unknown command 'Q'\n"
              "warbloom: cannot play '" +
                  dir_ +
                  "/bad.gxp': the FM driver refuses the file (the program says it finds no "
                  "sound board)\n");
    EXPECT_NE(bad.out, "");  // the program's own message, as before
}

struct BrokenSdl {
    const char* name;
    const char* library_dir;  // found first for libSDL2-2.0.so.0; "{dir}": the test's directory
    const char* why;          // the reason given, from its start
};

TEST_F(Faults, without_a_usable_sdl_library_the_window_is_refused_and_the_sound_is_silent) {
    if (!front::SdlAudioSink::available()) {
        GTEST_SKIP() << "built without SDL";
    }
    ASSERT_EQ(::mkdir((dir_ + "/short").c_str(), 0755), 0);
    put(dir_ + "/short/libSDL2-2.0.so.0", "no library");
    const std::vector<BrokenSdl> cases = {
        {"a file that is no library", "{dir}/short",
         "cannot load libSDL2-2.0.so.0: {dir}/short/libSDL2-2.0.so.0: "},
        {"a library without SDL's functions", WARBLOOM_SDL_STUB_DIR,
         "libSDL2-2.0.so.0 has no SDL_InitSubSystem"},
    };
    for (const BrokenSdl& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string env = "DISPLAY=:0 LD_LIBRARY_PATH=" + with_dir(c.library_dir, dir_);
        const std::string why = with_dir(c.why, dir_);
        const ProgramRun window = run("--display=window --audio=none", dir_, env);
        EXPECT_EQ(window.code, 2);
        EXPECT_TRUE(window.err.starts_with(
            "warbloom: cannot open a window: no video display for a window (" + why))
            << window.err;
        EXPECT_EQ(window.err.find('\n'), window.err.size() - 1) << window.err;
        // auto: the terminal, as without a desktop.
        const ProgramRun automatic =
            run("--clock=fast --input=none --audio=none --time-limit=1", dir_, env);
        EXPECT_EQ(automatic.code, 0);
        EXPECT_EQ(automatic.err, "");
        EXPECT_NE(automatic.out.find("\xEF\xBD\xA5 \xEF\xBD\xA5)"), std::string::npos);
        // The device is looked for at the first sound: a piece in real time.
        const ProgramRun sound =
            run("--display=terminal --input=none --time-limit=0.3 --piece=1", dir_, env);
        EXPECT_EQ(sound.code, 0);
        EXPECT_TRUE(sound.err.starts_with("warbloom: no sound device: " + why)) << sound.err;
        EXPECT_TRUE(sound.err.ends_with("; playing in silence\n")) << sound.err;
        EXPECT_EQ(sound.err.find('\n'), sound.err.size() - 1) << sound.err;
    }
}

// The names in `dir` that begin with a dot: a staged file left behind.
std::vector<std::string> hidden_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".")) {
            names.push_back(name);
        }
    }
    return names;
}

TEST_F(Faults, two_spellings_of_one_new_file_are_refused_as_one_output) {
    ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(".", (dir_ + "/here").c_str()), 0);
    // The sound to {dir}/x.wav, the program run in {dir}; the console as:
    for (const char* spelling :
         {"./x.wav", "x.wav", "{dir}/sub/../x.wav", "/proc/self/cwd/x.wav", "here/x.wav"}) {
        SCOPED_TRACE(spelling);
        const std::string console = with_dir(spelling, dir_);
        const ProgramRun r = run("--clock=fast --input=none --time-limit=1 --audio=" + dir_ +
                                     "/x.wav --console=" + console,
                                 dir_, "-C " + dir_);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err, "warbloom: cannot write the console to '" + console +
                             "': the sound goes there too\n");
        EXPECT_FALSE(exists(dir_ + "/x.wav"));
        EXPECT_EQ(hidden_files(dir_), std::vector<std::string>{});
    }
}

struct UnopenableCase {
    const char* name;
    const char* console;  // "{dir}": the test's directory
    const char* why;
};

TEST_F(Faults, an_output_that_cannot_be_opened_leaves_the_outputs_before_it_as_they_were) {
    ASSERT_EQ(::symlink("no/such/dir/c.bin", (dir_ + "/dangling").c_str()), 0);
    // A running program, which cannot be written.
    ASSERT_EQ(std::system(("cp /bin/sleep '" + dir_ + "/busy'").c_str()), 0);
    const pid_t busy = ::fork();
    if (busy == 0) {
        ::execl((dir_ + "/busy").c_str(), "busy", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(busy, 0);
    const std::string exe = "/proc/" + std::to_string(busy) + "/exe";
    for (int i = 0; i < 200 && std::filesystem::read_symlink(exe).string() != dir_ + "/busy"; ++i) {
        ::usleep(10000);
    }
    put(dir_ + "/keep.wav", "the sound of an earlier run");
    put(dir_ + "/keep.tr", "0 key q\n");
    const std::vector<UnopenableCase> cases = {
        {"a link into a directory that is not there", "{dir}/dangling",
         "No such file or directory"},
        {"a running program", "{dir}/busy", "Text file busy"},
    };
    for (const UnopenableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run(with_dir("--clock=fast --input=none --time-limit=1 "
                                          "--audio={dir}/keep.wav --record={dir}/keep.tr "
                                          "--console=" +
                                              std::string(c.console),
                                          dir_),
                                 dir_);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err, with_dir("warbloom: cannot write the console to '" +
                                      std::string(c.console) + "': " + c.why + "\n",
                                  dir_));
        EXPECT_EQ(slurp(dir_ + "/keep.wav"), "the sound of an earlier run");
        EXPECT_EQ(slurp(dir_ + "/keep.tr"), "0 key q\n");
        EXPECT_EQ(hidden_files(dir_), std::vector<std::string>{});
    }
    ::kill(busy, SIGKILL);
    ::waitpid(busy, nullptr, 0);
}

TEST_F(Faults, an_output_over_a_file_the_run_reads_is_refused_and_the_file_stays) {
    // The settings file.
    ASSERT_EQ(::mkdir((dir_ + "/warbloom").c_str(), 0755), 0);
    const std::string conf = dir_ + "/warbloom/warbloom.conf";
    put(conf, "volume=50\n");
    const ProgramRun settings =
        run("--clock=fast --input=none --audio=none --time-limit=1 --console=" + conf, dir_,
            "XDG_CONFIG_HOME=" + dir_);
    EXPECT_EQ(settings.code, 2) << settings.err;
    EXPECT_EQ(settings.err, "warbloom: cannot write the console to '" + conf +
                                "': it is the settings file of the run\n");
    EXPECT_EQ(slurp(conf), "volume=50\n");
    // The font, a copy of it in its place for a mount namespace of the run's
    // own, so that the machine's font is never at stake.
    const std::string font = "/usr/share/unifont/unifont_jp.hex";
    const std::string unshare = "unshare --mount --propagation private";
    if (!exists(font) || std::system((unshare + " true 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no font, or no mount namespace of our own";
    }
    put(dir_ + "/font.hex", "0041:0000000018242442427E424242420000\n");
    const ProgramRun r = run(
        "--clock=fast --input=none --audio=none --time-limit=1 --screenshot=" + dir_ +
            "/s.png --console=" + font,
        dir_, "",
        unshare + " sh -c 'mount --bind " + dir_ + "/font.hex " + font + " && exec \"$0\" \"$@\"'");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err,
              "warbloom: cannot write the console to '" + font + "': it is the font of the run\n");
    EXPECT_EQ(slurp(dir_ + "/font.hex"), "0041:0000000018242442427E424242420000\n");
}

struct ErrorRunCase {
    const char* name;
    const char* args;  // after the outputs
    int code;
};

TEST_F(Faults, a_run_that_ends_in_an_error_leaves_every_output_as_it_was) {
    const std::vector<std::pair<std::string, std::string>> outputs = {
        {"keep.wav", "the sound of an earlier run"},
        {"keep.vgm", "the chip of an earlier run"},
        {"keep.con", "the console of an earlier run"},
        {"keep.tr", "0 key q\n"},
    };
    for (const auto& [name, text] : outputs) {
        put(dir_ + "/" + name, text);
    }
    put(dir_ + "/bad.trace", "0 key q\nnot a line\n");
    const std::vector<ErrorRunCase> cases = {
        {"a mistyped song name", "--input=none {dir}/warbloomm.bgm", 1},
        {"the usage screen", "--input=none -?", 1},
        {"a trace that fails part of the way", "--input={dir}/bad.trace", 2},
    };
    for (const ErrorRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run(with_dir("--clock=fast --time-limit=5 --audio={dir}/keep.wav "
                                          "--vgm={dir}/keep.vgm --console={dir}/keep.con "
                                          "--record={dir}/keep.tr --fm=on " +
                                              std::string(c.args),
                                          dir_),
                                 dir_);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const auto& [name, text] : outputs) {
            EXPECT_EQ(slurp(dir_ + "/" + name), text) << name;
        }
        EXPECT_EQ(hidden_files(dir_), std::vector<std::string>{});
    }
}

struct RenderSignal {
    int sig;
    bool whole;  // the new take completed; else the earlier one stays
};

TEST_F(Faults, a_signal_during_a_render_leaves_a_whole_new_take_or_the_earlier_one) {
    const std::string earlier = "the sound of an earlier run";
    const std::vector<RenderSignal> cases = {
        {SIGQUIT, true}, {SIGXCPU, true}, {SIGPROF, true},
        {SIGTRAP, true}, {SIGTERM, true}, {SIGSEGV, false},
    };
    for (const RenderSignal& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        put(dir_ + "/keep.wav", earlier);
        std::remove((dir_ + "/rec.tr").c_str());
        // In real time, so that the signal comes in the middle of the render.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string wav = "--audio=" + dir_ + "/keep.wav";
            const std::string rec = "--record=" + dir_ + "/rec.tr";
            const std::string song = std::string(WARBLOOM_ASSETS) + "/warbloom.bgm";
            ::execl(WARBLOOM_EXE, WARBLOOM_EXE, "--input=none", "--time-limit=20", wav.c_str(),
                    rec.c_str(), "--console=/dev/null", song.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        // The record's first lines are written once the signals are taken.
        auto recording = [&] {
            for (const auto& e : std::filesystem::directory_iterator(dir_)) {
                if (e.path().filename().string().find("rec.tr") != std::string::npos &&
                    e.file_size() > 0) {
                    return true;
                }
            }
            return false;
        };
        for (int i = 0; i < 500 && !recording(); ++i) {
            ::usleep(10000);
        }
        ::usleep(300000);
        ::kill(pid, c.sig);
        int status = 0;
        for (int i = 0; i < 1000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
            ::usleep(10000);
        }
        if (c.whole) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        } else {
            // A crash takes the course of the handler found (the sanitizers' own
            // report and exit status included).
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
                << status;
        }
        const std::string wav = slurp(dir_ + "/keep.wav");
        if (c.whole) {
            EXPECT_TRUE(valid_wav(wav)) << wav.size();
            EXPECT_GT(wav.size(), 44u);
        } else {
            EXPECT_EQ(wav, earlier);
        }
        EXPECT_EQ(hidden_files(dir_), std::vector<std::string>{});
    }
}

// Signals in a pseudo-terminal

// Reads what the terminal shows until it holds `wanted`, for at most `ms`.
bool read_until(int fd, std::string& out, const std::string& wanted, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) {
            return false;
        }
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// The program in real time on a pseudo-terminal, through the shell: `command`
// with "{exe}" for the program and "{gxp}" for the sample GXP file. Its pid, the terminal in
// `master`.
pid_t start_in_terminal(const std::string& command, int& master) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        std::string cmd = command;
        cmd.replace(cmd.find("{exe}"), 5, WARBLOOM_EXE);
        if (const size_t gxp = cmd.find("{gxp}"); gxp != std::string::npos) {
            cmd.replace(gxp, 5, std::string(WARBLOOM_ASSETS) + "/warbloom.gxp");
        }
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

struct EndingSignal {
    int sig;
    bool in_order;  // the program ends in its own order (else the signal takes its course)
};

TEST(SignalInTerminal, every_signal_that_ends_the_program_finds_the_terminal_put_back) {
    const std::string song = std::string(WARBLOOM_ASSETS) + "/warbloom.bgm";
    const EndingSignal cases[] = {
        {SIGPIPE, true}, {SIGXFSZ, true},  {SIGUSR1, true},  {SIGALRM, true},
        {SIGPROF, true}, {SIGRTMIN, true}, {SIGQUIT, false}, {SIGTRAP, false},
    };
    for (const EndingSignal& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        int master = -1;
        // No core left behind by the signals that make one.
        const pid_t pid = start_in_terminal(
            "ulimit -c 0; exec {exe} --audio=none --input=terminal --time-limit=20 " + song,
            master);
        ASSERT_GE(pid, 0);
        const termios before = test::fresh_terminal_modes();
        std::string out;
        ASSERT_TRUE(read_until(master, out, "\x1b[?1003h", 5000))
            << "mouse reporting never came on";
        ASSERT_TRUE(read_until(master, out, "\x1b[?25l", 5000)) << "the loop never started";
        ::kill(pid, c.sig);
        EXPECT_TRUE(read_until(master, out, "\x1b[?1003l", 3000)) << "mouse reporting left on";
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        termios after{};
        ASSERT_EQ(::tcgetattr(master, &after), 0);
        ::close(master);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_TRUE(test::same_terminal_modes(before, after));
        if (c.in_order) {
            // Ended in its own order: the closing lines are shown.
            EXPECT_NE(out.find("warbloom : Your mouse wants to sing !"), std::string::npos);
        }
    }
}

TEST(SignalInTerminal, standard_output_without_a_reader_is_a_write_error_with_the_terminal_back) {
    int master = -1;
    const pid_t pid = start_in_terminal(
        "(sleep 0.3; {exe} --audio=none --input=terminal --fm=off {gxp}; echo \"status $?\" >&2) "
        "| (exec 0<&-; sleep 3)",
        master);
    ASSERT_GE(pid, 0);
    const termios before = test::fresh_terminal_modes();
    std::string out;
    EXPECT_TRUE(read_until(master, out, "status ", 5000));
    read_until(master, out, "\n", 500);
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    EXPECT_NE(out.find("warbloom: cannot write to standard output: Broken pipe"), std::string::npos)
        << out;
    EXPECT_NE(out.find("status 2"), std::string::npos) << out;
    EXPECT_NE(out.find("\x1b[?1003l"), std::string::npos);
    EXPECT_TRUE(test::same_terminal_modes(before, after));
}

TEST(SignalInTerminal, after_a_stop_the_terminal_is_as_the_program_had_it_cursor_hidden_included) {
    int master = -1;
    const pid_t pid =
        start_in_terminal("exec {exe} --audio=none --input=terminal --time-limit=20 " +
                              std::string(WARBLOOM_ASSETS) + "/warbloom.bgm",
                          master);
    ASSERT_GE(pid, 0);
    std::string out;
    ASSERT_TRUE(read_until(master, out, "\x1b[?25l", 5000)) << "the loop never started";
    out.clear();
    // Without a shell to continue it the stop does not happen (an orphaned
    // process group), and the program takes the terminal again at once, as
    // after fg.
    ::kill(pid, SIGTSTP);
    ASSERT_TRUE(read_until(master, out, "\x1b[?1003l", 3000));
    const size_t put_back = out.find("\x1b[?25h");
    ASSERT_NE(put_back, std::string::npos) << "the cursor is shown for the stop";
    EXPECT_TRUE(read_until(master, out, "\x1b[?1003h", 3000)) << "mouse reporting again";
    EXPECT_TRUE(read_until(master, out, "\x1b[?25l", 3000)) << "the cursor hidden again";
    EXPECT_GT(out.rfind("\x1b[?25l"), put_back);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
}

}  // namespace
