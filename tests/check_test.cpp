// The song checker (--check) and one piece played whole (--piece): each kind
// of finding at its line and column on a small file made for it, the sample
// files clean, the checker agreeing with the program's own loading on files
// of the song fuzz corpus and variations of them, and a song rendered by
// --piece as long as the checker says.
#include "front/check/check.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/texts.h"
#include "music/engine.h"
#include "tests/support.h"

namespace {

std::string write_temp(const std::string& name, const std::string& contents) {
    const std::string path = test::temp_path(name);
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

front::CheckResult check(const std::string& path) {
    front::reset_logic_state();
    return front::check_file({"/nowhere/warbloom", path}, front::HostSettings{});
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

std::string findings_of(const front::CheckResult& r) {
    return front::check_report(r);
}

struct FindingCase {
    const char* what;
    const char* name;  // its extension tells the kind
    std::string contents;
    front::Finding::Kind kind;
    int line;
    int column;
    const char* message;  // the program's message when it refuses the file, or null
};

class CheckTest : public test::MachineTest {};

TEST_F(CheckTest, each_kind_of_finding_is_reported_at_its_line_and_column) {
    using K = front::Finding;
    const FindingCase cases[] = {
        {"text past a part buffer", "long.bgm", "R\n" + repeated("C", 8200) + "\n", K::kDropped, 2,
         8192, APP_MSG_BGM_OVERFLOW},
        {"bytes past what the loader reads", "big.bgm",
         "C\n" + repeated("; a comment line that is sixty-three bytes long, more or less\n", 400),
         K::kDropped, 398, 23, nullptr},
        {"a fourth piece on a line", "four.bgm", "C,D,E,F\n", K::kExtraPiece, 1, 6, nullptr},
        {"a character the interpreter skips", "skip.bgm", "CD?E\n", K::kIgnored, 1, 3, nullptr},
        {"a '#' meant as a sharp", "sharp.bgm", "C D\nE F#4 G\n", K::kHashComment, 2, 4, nullptr},
        {"songs past the sixteenth", "many.bgm", repeated("C\n*\n", 16) + "D\n", K::kTooMany, 33, 1,
         APP_MSG_BGM_TOO_MANY},
        {"a tempo outside 30-240", "tempo.bgm", "O4 T300 C\n", K::kTempo, 1, 4, nullptr},
        {"an empty voice", "empty.bgm", "C,T120\n", K::kEmptyVoice, 1, 3, nullptr},
        {"a ';' right after a number", "semi.efs", "440;A4\n0\n", K::kSemicolon, 1, 4, nullptr},
        {"an effect without its closing 0", "open.efs", "100 200 0\n300 400\n", K::kOpenEffect, 2,
         1, nullptr},
        {"characters the effect loader skips", "minus.efs", "100 -5 0\n", K::kIgnored, 1, 5,
         nullptr},
        {"effects past the sixteenth", "many.efs", repeated("440 0\n", 16) + "880 0\n", K::kTooMany,
         17, 1, nullptr},
        {"a GXP tempo the driver refuses", "tempo.gxp", "GXP1\nC D , E\nO4 T300 C\nEND\n",
         K::kRefusal, 3, 4, APP_MSG_NO_BOARD},
        {"an FM voice's value out of its range", "tl.gxp",
         "GXP1\n@5 = 4 2\n31 0 0 15 0 0 0 1 0\n31 0 0 15 0 0 0 1 0\n31 0 0 15 0 200 0 1 0\n"
         "31 0 0 15 0 0 0 1 0\n@5 C\nEND\n",
         K::kRefusal, 5, 13, APP_MSG_NO_BOARD},
        {"an FM voice without its fourth operator line", "short.gxp",
         "GXP1\n@5 = 4 2\n31 0 0 15 0 0 0 1 0\n31 0 0 15 0 0 0 1 0\n31 0 0 15 0 0 0 1 0\n"
         "  @5 C\nEND\n",
         K::kRefusal, 6, 3, APP_MSG_NO_BOARD},
        {"an FM voice on a square-wave voice", "ssg.gxp", "GXP1\nC , , , V8 @1 C\nEND\n",
         K::kRefusal, 2, 12, APP_MSG_NO_BOARD},
    };
    for (const FindingCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write_temp(c.name, c.contents);
        const front::CheckResult r = check(path);
        std::remove(path.c_str());
        EXPECT_EQ(r.exit_code, 1) << findings_of(r);
        EXPECT_EQ(r.internal, "");
        bool found = false;
        for (const front::Finding& f : r.findings) {
            found = found || (f.kind == c.kind && f.line == c.line && f.column == c.column);
        }
        EXPECT_TRUE(found) << findings_of(r);
        if (c.message != nullptr) {
            const std::string text = c.message;
            EXPECT_EQ(r.message.rfind(text.substr(0, text.size() - 2), 0), 0u) << findings_of(r);
            EXPECT_NE(r.meaning, "");
        } else {
            EXPECT_EQ(r.message, "") << findings_of(r);
        }
    }
}

TEST_F(CheckTest, a_clean_file_is_reported_with_its_pieces_and_exit_0) {
    // One quarter note at tempo 120: 8 part ticks of 3 part steps of 20 engine ticks.
    const std::string path = write_temp("one.bgm", "\"One\" T120 O4 L4 C, E, G\n");
    const front::CheckResult r = check(path);
    std::remove(path.c_str());
    EXPECT_EQ(r.exit_code, 0) << findings_of(r);
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_EQ(r.pieces[0].title, "One");
    EXPECT_EQ(r.pieces[0].ticks, 480u);
    EXPECT_EQ(r.pieces[0].voices, (std::vector<int>{0, 1, 2}));
    EXPECT_NEAR(r.pieces[0].seconds[0], 0.48, 0.001);
    EXPECT_EQ(r.pieces[0].lowest, "O4C (262 Hz)");
    EXPECT_EQ(r.pieces[0].highest, "O4G (392 Hz)");
}

TEST_F(CheckTest, the_sample_files_are_clean) {
    for (const char* name : {"warbloom.bgm", "warbloom.efs", "warbloom.gxp"}) {
        const front::CheckResult r = check(std::string(WARBLOOM_ASSETS) + "/" + name);
        EXPECT_EQ(r.exit_code, 0) << name << "\n" << findings_of(r);
        EXPECT_TRUE(r.findings.empty()) << name;
        EXPECT_EQ(int(r.pieces.size()), r.piece_count) << name;
        EXPECT_GT(r.piece_count, 0) << name;
    }
}

TEST_F(CheckTest, a_missing_file_cannot_be_read) {
    const front::CheckResult r = check(test::temp_path("nowhere.bgm"));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.message, APP_MSG_BGM_OPEN);
}

// A variation of `seed`: bytes changed, put in or taken out, some of them
// the bytes that matter to the loader.
std::string varied(const std::string& seed, std::mt19937& random) {
    static const char kBytes[] = "*,:;#\"\n CDEFGRT0123456789L<>O+-.\r\xff";
    std::string s = seed;
    const int edits = 1 + int(random() % 8);
    for (int i = 0; i < edits; ++i) {
        const size_t at = s.empty() ? 0 : random() % (s.size() + 1);
        const char b = kBytes[random() % (sizeof kBytes - 1)];
        switch (random() % 4) {
            case 0:
                s.insert(at, 1, b);
                break;
            case 1:
                if (at < s.size()) {
                    s[at] = b;
                }
                break;
            case 2:
                if (at < s.size()) {
                    s.erase(at, 1 + random() % 16);
                }
                break;
            default:
                s.insert(at, std::string(1 + random() % 40, b));
                break;
        }
    }
    return s;
}

TEST_F(CheckTest, agrees_with_the_program_on_the_song_fuzz_corpus) {
    std::vector<std::string> files;
    const std::filesystem::path corpus =
        std::filesystem::path(WARBLOOM_TEST_DATA) / ".." / "fuzz" / "corpus" / "song";
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(files.empty());
    std::mt19937 random(19);
    const size_t seeds = files.size();
    for (int i = 0; i < 300; ++i) {
        files.push_back(varied(files[random() % seeds], random));
    }
    int clean = 0, refused = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        const std::string path = write_temp("agree.bgm", files[i]);
        const front::CheckResult r = check(path);
        EXPECT_EQ(r.internal, "") << findings_of(r);

        // The program's own loading, on a fresh machine.
        remake(host::MachineKind::kPc98);
        test::Argv argv({"/nowhere/warbloom", path});
        const int code = test::run_to_exit([&] {
            app_read_arguments(argv.argc(), argv.argv());
            app_load_data();
        });
        if (code < 0) {
            EXPECT_EQ(r.message, "");
            EXPECT_EQ(r.piece_count, app_settings.piece_count);
            EXPECT_EQ(int(r.pieces.size()), app_settings.piece_count);
            music_finish();
            clean += r.exit_code == 0;
        } else {
            EXPECT_EQ(r.message, m().recorder()->console);
            EXPECT_NE(r.meaning, "");
            EXPECT_EQ(r.exit_code, 1);
            ++refused;
        }
        EXPECT_TRUE(m().errors().empty()) << test::joined_errors(m());
        std::remove(path.c_str());
    }
    // The variations reach both ways out.
    EXPECT_GT(clean, 0);
    EXPECT_GT(refused, 0);
}

// The samples of a 16-bit mono 48 kHz WAV file, counted from its header.
// The seconds of a 16-bit mono 48 kHz WAV file from its first sound to its end.
double wav_seconds_from_first_sound(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t first = 44;
    while (first + 1 < bytes.size() && bytes[first] == 0 && bytes[first + 1] == 0) {
        first += 2;
    }
    return double(bytes.size() - first) / 2 / 48000;
}

// The default song file, beside the program.
std::string beside_program(const std::string& name) {
    const std::string exe = WARBLOOM_EXE;
    return exe.substr(0, exe.rfind('/') + 1) + name;
}

TEST(Piece, song_3_renders_as_long_as_the_checker_says) {
    const std::string wav = test::temp_path("piece3.wav");
    const std::string cmd =
        std::string(WARBLOOM_EXE) +
        " --piece=3 --clock=fast --input=none --console=/dev/null --audio=" + wav + " " +
        beside_program("warbloom.bgm") + " </dev/null >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    const double sounded = wav_seconds_from_first_sound(wav);
    std::remove(wav.c_str());

    const front::CheckResult r = check(beside_program("warbloom.bgm"));
    ASSERT_GE(r.pieces.size(), 3u);
    const front::PieceInfo& song = r.pieces[2];
    // One engine tick at the song's slowest tempo, on the PC-9801.
    const double tick = double(294960 / song.tempo_low) / 2457600;
    // The program loads the file first (which takes machine time), and the
    // song's first note sounds at its first part step, 20 ticks after its start.
    EXPECT_NEAR(sounded + 20 * tick, song.seconds[0], tick) << song.ticks << " ticks";
    EXPECT_EQ(r.internal, "");  // the model recorded no port or service error
}

}  // namespace
