// The FM driver link and GXP files: the whole-file loader, the residency
// check, the program's GXP path on the model with its FM driver, the
// driver's songs heard, on one thread and on several, and the GXP text: its
// six voices, its FM voice definitions, where and why it is refused, and
// the sample file's FM notes kept clean.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "app/app.h"
#include "fm/fmlink.h"
#include "front/sound/chip_sound.h"
#include "system/host/fmdriver.h"
#include "system/host/gxp.h"
#include "tests/support.h"

namespace {

// The loader

struct LoadFileCase {
    const char* name;
    size_t size;  // bytes of the file
    bool loads;
    uint16_t paras;  // of the block, when it loads
};

class FmLoadFileTest : public test::MachineTest,
                       public ::testing::WithParamInterface<LoadFileCase> {};

const host::MemoryBlock* block_at(host::Machine& m, uint16_t seg) {
    for (const host::MemoryBlock& b : m.dos().dos_memory().blocks()) {
        if (b.segment == seg && b.owner != 0) {
            static host::MemoryBlock found;
            found = b;
            return &found;
        }
    }
    return nullptr;
}

TEST_P(FmLoadFileTest, reads_the_whole_file_into_one_block_of_size_over_16_plus_1_paragraphs) {
    const LoadFileCase& c = GetParam();
    std::string bytes(c.size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + 1);
    }
    m().dos().files().add_file("SONGS.GXP", bytes);
    host::Machine::State before = m().snapshot();
    SysFar at = fmlink_load_file("songs.gxp");
    EXPECT_EQ(m().dos().files().open_count(), 0);  // closed on every path
    if (!c.loads) {
        EXPECT_EQ(at.seg, 0);
        EXPECT_EQ(at.off, 0);
        EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
        return;
    }
    ASSERT_NE(at.seg, 0);
    EXPECT_EQ(at.off, 0);
    const host::MemoryBlock* b = block_at(m(), at.seg);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->paras, c.paras);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(m().memory().at(host::Memory::linear(at.seg, 0))),
                    c.size),
        bytes);
    fmlink_free_data(at);
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FmLoadFileTest,
                         ::testing::Values(LoadFileCase{"empty", 0, true, 1},
                                           LoadFileCase{"one_byte", 1, true, 1},
                                           LoadFileCase{"multiple_of_16", 48, true, 4},
                                           LoadFileCase{"largest", 65535, true, 4096},
                                           LoadFileCase{"too_large", 65536, false, 0}),
                         [](const auto& c) { return std::string(c.param.name); });

using FmLoadFailureTest = test::MachineTest;

TEST_F(FmLoadFailureTest,
       a_missing_file_or_too_little_memory_gives_the_null_address_and_no_open_file) {
    EXPECT_EQ(fmlink_load_file("absent.gxp").seg, 0);
    EXPECT_EQ(m().dos().files().open_count(), 0);

    host::MachineConfig small;
    small.memory_top = 0x0700 + 0x0010 + 2 + small.program_paras + 0x0100;  // 4 KiB free
    remake(host::MachineKind::kPc98, small);
    m().dos().files().add_file("BIG.GXP", std::string(8000, 'x'));
    host::Machine::State before = m().snapshot();
    SysFar at = fmlink_load_file("big.gxp");
    EXPECT_EQ(at.seg, 0);
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

// The residency check

struct ResidentCase {
    const char* name;
    const char* bytes;  // at the entry + 2
    bool present;
};

class FmResidencyTest : public test::MachineTest,
                        public ::testing::WithParamInterface<ResidentCase> {};

TEST_P(FmResidencyTest,
       the_five_signature_bytes_past_the_entry_decide_and_the_driver_is_not_called) {
    const ResidentCase& c = GetParam();
    const SysFar entry{0x0010, 0x0650};  // an entry at a non-zero offset
    int calls = 0;
    m().cpu().bind_routine(entry, [&calls](SysRegs&) { ++calls; });
    for (size_t i = 0; i < 5; ++i) {
        m().memory().pokeb(entry.seg, static_cast<uint16_t>(entry.off + 2 + i),
                           static_cast<uint8_t>(c.bytes[i]));
    }
    m().cpu().set_vector(VEC_FM_DRIVER, entry);
    EXPECT_EQ(fmlink_driver_present(), c.present);
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, FmResidencyTest,
    ::testing::Values(ResidentCase{"exact", "GXDRV", true}, ResidentCase{"first", "HXDRV", false},
                      ResidentCase{"second", "GYDRV", false}, ResidentCase{"third", "GXERV", false},
                      ResidentCase{"fourth", "GXDSV", false}, ResidentCase{"fifth", "GXDRW", false},
                      ResidentCase{"lower_case", "gxdrv", false},
                      ResidentCase{"another_program", "\xCF\x00\x00\x00\x00", false}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(FmResidencyTest, the_model_driver_is_resident_and_a_bare_vector_is_not) {
    EXPECT_FALSE(fmlink_driver_present());  // the machine's own stub on 50h
    host::FmDriver driver(m());
    EXPECT_TRUE(fmlink_driver_present());
    EXPECT_TRUE(m().recorder()->fm_calls.empty());
}

// The program on the model

// What app_stdout_line leaves on standard output: the text, then a newline,
// every LF as CR LF.
std::string stdout_line(const char* text) {
    std::string out;
    for (char ch : std::string(text) + "\n") {
        if (ch == '\n') {
            out.push_back('\r');
        }
        out.push_back(ch);
    }
    return out;
}

std::string many_songs(int n) {
    std::string out = "GXP1\n";
    for (int i = 0; i < n; ++i) {
        out += "C*\n";
    }
    return out + "END\n";
}

struct FailureCase {
    const char* name;
    bool driver;
    std::string file;  // empty: no file
    const char* to_stdout;
    const char* to_console;
    std::vector<int> driver_calls;  // the functions, in order
};

// The messages, byte for byte.
// gxdrv.com を常駐させてください
const char kNoDriver[] =
    "gxdrv.com "
    "\x82\xF0\x8F\xED\x92\x93\x82\xB3\x82\xB9\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\r\n";
// gx-fileのFORMATが異なります
const char kGxpFormat[] =
    "gx-file\x82\xCC"
    "FORMAT\x82\xAA\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7\r\n";
// サウンドボードが認識できません
const char kNoBoard[] =
    "\x83T\x83"
    "E\x83\x93\x83h\x83{\x81[\x83h\x82\xAA\x94"
    "F\x8E\xAF\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\r\n";
// データがありません
const char kNoData[] =
    "\x83"
    "f\x81[\x83^\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n";

class FmProgramFailureTest : public test::MachineTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FmProgramFailureTest, reports_its_message_cleans_up_and_exits_1) {
    const FailureCase& c = GetParam();
    std::unique_ptr<host::FmDriver> driver;
    if (c.driver) {
        driver = std::make_unique<host::FmDriver>(m());
    }
    if (!c.file.empty()) {
        m().dos().files().add_file("SONGS.GXP", c.file);
    }
    host::Machine::State before = m().snapshot();
    EXPECT_EQ(test::run_program({"warbloom.exe", "SONGS.GXP"}), 1);
    EXPECT_EQ(m().recorder()->standard_output, c.to_stdout ? stdout_line(c.to_stdout) : "");
    EXPECT_EQ(m().recorder()->console, c.to_console ? c.to_console : "");
    EXPECT_EQ(app_settings.step_wait, 5);
    if (driver) {
        std::vector<int> calls;
        for (const host::FmDriver::Call& call : m().recorder()->fm_calls) {
            calls.push_back(call.function);
        }
        EXPECT_EQ(calls, c.driver_calls);
        EXPECT_FALSE(driver->has_data());
    }
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FmProgramFailureTest,
    ::testing::Values(
        FailureCase{"driver_absent", false, many_songs(2), kNoDriver, nullptr, {}},
        FailureCase{"file_missing", true, "", kGxpFormat, nullptr, {}},
        FailureCase{"data_refused", true, "GXP9\nC\nEND\n", kNoBoard, nullptr, {0, 1}},
        FailureCase{"no_songs", true, "GXP1\n; nothing\nEND\n", nullptr, kNoData, {0, 4, 1}},
        FailureCase{"count_byte_128", true, many_songs(128), nullptr, kNoData, {0, 4, 1}}),
    [](const auto& c) { return std::string(c.param.name); });

using FmProgramTest = test::MachineTest;

TEST_F(FmProgramTest,
       the_mouse_picks_fm_songs_each_sounding_one_step_wait_and_the_end_precedes_the_release) {
    host::FmDriver driver(m());
    m().dos().files().add_file("SONGS.GXP", many_songs(4));
    host::Machine::State before = m().snapshot();
    struct Seen {
        int function;
        int song;
        uint64_t frame;
        bool sounding;
        bool block_allocated;
    };
    std::vector<Seen> seen;
    driver.set_call_hook([&](const host::FmDriver::Call& call) {
        seen.push_back(Seen{call.function, call.in.ax & 0xFF, m().board().frames(),
                            driver.sounding(), block_at(m(), app_fm_data.seg) != nullptr});
    });
    // A sweep to the right during the second step, then a key.
    const uint64_t hz = m().tone_clock_hz();
    for (int i = 0; i < 4; ++i) {
        m().at_time(hz / 4 + static_cast<uint64_t>(i) * hz / 50,
                    [this] { m().mouse_motion(127, 0); });
    }
    m().at_time(hz, [this] { m().type_key('q'); });
    EXPECT_EQ(test::run_program({"warbloom.exe", "songs.gxp"}), 0);
    EXPECT_EQ(app_settings.piece_count, 4);

    std::vector<int> songs;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].function != 2) {  // play
            continue;
        }
        songs.push_back(seen[i].song);
        EXPECT_FALSE(seen[i].sounding) << "the song before had stopped";
        ASSERT_LT(i + 1, seen.size());
        EXPECT_EQ(seen[i + 1].function, 3);                // stop
        EXPECT_EQ(seen[i + 1].frame - seen[i].frame, 5u);  // one step wait
    }
    ASSERT_GE(songs.size(), 3u);
    EXPECT_EQ(songs.front(), 1);                                       // no motion yet
    EXPECT_NE(std::find(songs.begin(), songs.end(), 4), songs.end());  // the sweep
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().function, 1);        // end
    EXPECT_TRUE(seen.back().block_allocated);  // the end comes before the release
    EXPECT_FALSE(driver.has_data());
    EXPECT_EQ(m().snapshot(), before) << m().describe_difference(before, m().snapshot());
}

// The driver's songs, heard

// The power of `samples` at `hz` (Goertzel).
double power_at(const std::vector<float>& samples, double hz, double rate) {
    double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

using FmSoundTest = test::MachineTest;

TEST_F(FmSoundTest, a_note_sounds_at_its_pitch_and_is_silent_after_the_stop) {
    host::FmDriver driver(m());
    front::ChipSound chip(m().tone_clock_hz());
    m().board().fm().set_write_sink([&](const host::OpnWrite& w) { chip.write(w); });
    std::string text = "GXP1\nT60 @2 V15 O4 A1, , \nEND\n";  // A4 = 440 Hz
    for (size_t i = 0; i < text.size(); ++i) {
        m().memory().pokeb(0x3000, static_cast<uint16_t>(i), static_cast<uint8_t>(text[i]));
    }
    SysFar data{0, 0x3000};
    ASSERT_EQ(fmlink_set_data(data), 1);
    EXPECT_EQ(fmlink_song_count(), 1);
    fmlink_play(1);
    EXPECT_NE(fmlink_is_playing(), 0);
    const uint64_t hz = m().tone_clock_hz();
    m().time().advance_to(m().now() + hz / 2);
    fmlink_stop();
    while (fmlink_is_playing() != 0) {
        m().time().advance_to(m().time().next_event());
    }
    std::vector<float> out(48000 / 2 + 48000 / 10, 0.0f);
    chip.mix(0, out);
    std::vector<float> note(out.begin() + 4800, out.begin() + 24000);
    double at_pitch = power_at(note, 440.0, 48000);
    EXPECT_GT(at_pitch, 20 * power_at(note, 415.3, 48000));
    EXPECT_GT(at_pitch, 20 * power_at(note, 466.2, 48000));
    float after = 0;
    for (size_t i = 24000 + 48000 / 20; i < out.size(); ++i) {
        after = std::max(after, std::abs(out[i]));
    }
    EXPECT_LT(after, 1e-4f);
    fmlink_end();
}

TEST(FmSound, the_sample_file_renders_audibly_in_fast_mode_and_ends_on_its_time_limit) {
    for (const char* kind : {"pc98", "dosv"}) {
        SCOPED_TRACE(kind);
        std::string wav = test::temp_path("fm_sample.wav");
        std::string console = test::temp_path("fm_sample.console");
        std::string cmd = std::string(WARBLOOM_EXE) + " --machine=" + kind +
                          " --clock=fast --input=none --time-limit=3 --audio=" + wav +
                          " --console=" + console + " " + WARBLOOM_ASSETS +
                          "/warbloom.gxp 0 </dev/null >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(wav, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 44u + 2u * 48000u * 2u);
        double sum = 0;
        size_t n = (bytes.size() - 44) / 2;
        for (size_t i = 0; i < n; ++i) {
            int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[44 + 2 * i]) |
                                             (static_cast<uint8_t>(bytes[45 + 2 * i]) << 8));
            sum += double(s) * s;
        }
        EXPECT_GT(std::sqrt(sum / n), 1000.0);  // well above silence (full scale 32767)
        std::ifstream c(console, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(c)), std::istreambuf_iterator<char>());
        const std::string closing = test::closing_after("");
        const std::string tail = closing.substr(closing.find("\x1b[>5l"));
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);  // the closing lines
        std::remove(wav.c_str());
        std::remove(console.c_str());
    }
}

// The GXP text

// Four operator lines, every one 27 bytes.
const std::string kOps =
    "31  0  0 15  0  0  0  1  0\n31  0  0 15  0  0  0  1  0\n"
    "31  0  0 15  0  0  0  1  0\n31  0  0 15  0  0  0  1  0\n";

struct GxpCase {
    const char* name;
    std::string text;
    int songs;        // -1: refused
    const char* why;  // where and why it is refused
};

class GxpFormatTest : public ::testing::TestWithParam<GxpCase> {};

TEST_P(GxpFormatTest, counts_songs_or_refuses_saying_where_and_why) {
    std::string why;
    auto songs = host::parse_gxp(GetParam().text, 2457600, &why);
    EXPECT_EQ(songs ? static_cast<int>(songs->size()) : -1, GetParam().songs);
    if (!songs) {
        EXPECT_EQ(why, GetParam().why);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GxpFormatTest,
    ::testing::Values(
        GxpCase{"three_voices_two_songs", "GXP1\r\nC D, E F, G\r\n*\r\nR4\r\nEND\r\n", 2, ""},
        GxpCase{"comments_and_empty_songs", "GXP1\n; x\n*\n*\nO5 C8.\nEND\n", 1, ""},
        // The last line without its line end, and the memory after the file.
        GxpCase{"end_without_its_line_end", std::string("GXP1\nC\nEND\0\0\xFF", 13), 1, ""},
        GxpCase{"no_header", "GXP2\nC\nEND\n", -1, "line 1: the first line is not GXP1"},
        GxpCase{"no_end", "GXP1\nC\n", -1, "line 3: no END line"},
        GxpCase{"end_after_a_nul", std::string("GXP1\nC\n\0END\n", 12), -1,
                "line 3: no END line before the end of the text"},
        GxpCase{"six_voices", "GXP1\nC,D,E,F,G,A\nEND\n", 1, ""},
        GxpCase{"seven_voices", "GXP1\nC,D,E,F,G,A,B\nEND\n", -1,
                "line 2: more than six voices on a line"},
        GxpCase{"bad_command", "GXP1\nC X\nEND\n", -1, "line 2: unknown command 'X'"},
        GxpCase{"a_bad_command_byte_that_is_not_text_by_its_code", "GXP1\nC \x1B[2J\nEND\n", -1,
                "line 2: unknown command <1B>"},
        // A voice is read at its song's end; the line is the one its fault is on.
        GxpCase{"bad_command_in_a_song_of_many_lines", "GXP1\nC, D\nE, F Q\nG, A\n*\nEND\n", -1,
                "line 3: unknown command 'Q'"},
        GxpCase{"tempo_out_of_range", "GXP1\nT300 C\nEND\n", -1,
                "line 2: 'T' needs a number from 30 to 240"},
        GxpCase{"an_fm_voice_on_an_ssg_voice", "GXP1\nC,,,@1 C\nEND\n", -1,
                "line 2: '@' selects an FM voice, and voices 4 to 6 are the SSG's"},
        GxpCase{"noise_on_an_fm_voice", "GXP1\nC, P2 C\nEND\n", -1,
                "line 2: 'P' is for the SSG's voices, 4 to 6"},
        GxpCase{"a_mix_out_of_range", "GXP1\nC,,, P4 C\nEND\n", -1,
                "line 2: 'P' needs a number from 1 to 3"},
        GxpCase{"a_noise_period_out_of_range", "GXP1\nC,,,,, W32 C\nEND\n", -1,
                "line 2: 'W' needs a number from 0 to 31"},
        GxpCase{"an_fm_voice_out_of_range", "GXP1\n@256 C\nEND\n", -1,
                "line 2: '@' needs a number from 0 to 255"},
        // Definitions hold for the whole file: a use before one is taken.
        GxpCase{"a_voice_defined_after_its_use", "GXP1\n@9 C\n@9 = 7 0\n" + kOps + "END\n", 1, ""},
        GxpCase{"an_undefined_voice", "GXP1\nC\n*\nD, @9 E\nEND\n", -1,
                "line 4: FM voice @9 is not defined (@0 to @3 are built in)"},
        GxpCase{
            "a_definition_with_three_operator_lines",
            "GXP1\n@9 = 7 0\n; AR DR SR RR SL TL KS ML DT\n" + kOps.substr(0, 3 * 27) + "C\nEND\n",
            -1, "line 7: FM voice @9 has 3 of its 4 operator lines"},
        GxpCase{"a_definition_at_the_end", "GXP1\nC\n@9 = 7 0\nEND\n", -1,
                "line 4: FM voice @9 has 0 of its 4 operator lines"},
        GxpCase{"an_operator_line_of_eight_numbers", "GXP1\n@9 = 7 0\n31 0 0 15 0 0 0 1\nEND\n", -1,
                "line 3: an operator line is nine numbers: AR DR SR RR SL TL KS ML DT; this one "
                "has 8"},
        GxpCase{"a_definition_without_its_feedback", "GXP1\n@9 = 7\nEND\n", -1,
                "line 2: a definition starts @N = ALG FB, two numbers"},
        GxpCase{"a_voice_defined_twice",
                "GXP1\n@9 = 7 0\n" + kOps + "@9 = 4 0\n" + kOps + "C\nEND\n", -1,
                "line 7: FM voice @9 is defined twice (first on line 2)"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(GxpVoices, each_definition_value_past_its_range_is_refused_naming_its_field) {
    const std::pair<const char*, const char*> cases[] = {
        {"@256 = 0 0", "an FM voice's number is from 0 to 255"},
        {"@9 = 8 0", "ALG (the connection) is from 0 to 7"},
        {"@9 = 0 8", "FB (the feedback) is from 0 to 7"},
        {"@9 = 0 0 0", "a definition starts @N = ALG FB, two numbers"},
        {"32 0 0 0 0 0 0 1 0", "AR is from 0 to 31"},
        {"0 32 0 0 0 0 0 1 0", "DR is from 0 to 31"},
        {"0 0 32 0 0 0 0 1 0", "SR is from 0 to 31"},
        {"0 0 0 16 0 0 0 1 0", "RR is from 0 to 15"},
        {"0 0 0 0 16 0 0 1 0", "SL is from 0 to 15"},
        {"0 0 0 0 0 128 0 1 0", "TL is from 0 to 127"},
        {"0 0 0 0 0 0 4 1 0", "KS is from 0 to 3"},
        {"0 0 0 0 0 0 0 16 0", "ML is from 0 to 15"},
        {"0 0 0 0 0 0 0 1 8", "DT is from 0 to 7"},
        {"0 0 0 0 0 0 0 1 0 0", "an operator line is nine numbers: AR DR SR RR SL TL KS ML DT"},
        {"0 0 0 0 0 x 0 1 0", "an operator line is nine numbers: AR DR SR RR SL TL KS ML DT"},
    };
    for (const auto& [line, reason] : cases) {
        SCOPED_TRACE(line);
        const bool header = line[0] == '@';
        const std::string text =
            "GXP1\n" + std::string(header ? "" : "@9 = 0 0\n") + line + "\n" + kOps + "END\n";
        host::GxpRefusal refusal;
        EXPECT_FALSE(host::parse_gxp_located(text, 2457600, &refusal));
        EXPECT_EQ(refusal.reason, reason);
        EXPECT_EQ(refusal.line, header ? 2u : 3u);
    }
}

TEST(GxpVoices, a_definition_gives_its_number_the_chips_fields_and_the_rest_stay_built_in) {
    const std::string text =
        "GXP1\n@2 C, @200 D\n"
        "@200 = 5 6  ; a voice after its use\n"
        "; AR DR SR RR SL TL KS ML DT\n"
        "  31  1  2  3  4  5  1  1  0\n"
        "\n"
        "  30  6  7  8  9 10  2  2  1\n"
        "  29 11 12 13 14 15  3  3  2\n"
        "  28 16 17 14 15 127 0 15  7\n"
        "@1 = 2 3\n" +
        kOps + "END\n";
    std::string why;
    const auto data = host::parse_gxp_data(text, 2457600, &why);
    ASSERT_TRUE(data) << why;
    const host::OpnVoice& v = data->fm_voices[200];
    EXPECT_EQ(v.connection, 5);
    EXPECT_EQ(v.feedback, 6);
    const host::OpnOperator& op4 = v.op[3];
    EXPECT_EQ(
        (std::vector<int>{op4.ar, op4.dr, op4.sr, op4.rr, op4.sl, op4.tl, op4.ks, op4.ml, op4.dt}),
        (std::vector<int>{28, 16, 17, 14, 15, 127, 0, 15, 7}));
    EXPECT_EQ(v.op[0].ar, 31);
    EXPECT_EQ(v.op[1].dt, 1);
    EXPECT_EQ(v.op[2].ks, 3);
    // @1 redefined, the other built-ins as they are.
    EXPECT_EQ(data->fm_voices[1].connection, 2);
    EXPECT_EQ(data->fm_voices[1].op[0].ar, 31);
    for (int n : {0, 2, 3}) {
        EXPECT_EQ(std::memcmp(&data->fm_voices[size_t(n)], &host::builtin_fm_voice(n),
                              sizeof(host::OpnVoice)),
                  0);
    }
    EXPECT_EQ(data->songs[0].voices[0][0].instrument, 2);
    EXPECT_EQ(data->songs[0].voices[1][0].instrument, 200);
}

TEST(GxpVoices, the_ssg_voices_carry_their_level_their_mix_and_the_last_noise_period) {
    const std::string text = "GXP1\nC , , , V9 C P2 W5 D , P3 E W31 F , V15 P1 G\nEND\n";
    const auto songs = host::parse_gxp(text, 2457600);
    ASSERT_TRUE(songs);
    const host::GxpSong& s = (*songs)[0];
    auto mix_noise_volume = [](const std::vector<host::GxpNote>& notes) {
        std::vector<int> out;
        for (const host::GxpNote& n : notes) {
            out.insert(out.end(), {n.mix, n.noise, n.volume});
        }
        return out;
    };
    EXPECT_TRUE(s.voices[1].empty());
    EXPECT_EQ(mix_noise_volume(s.voices[3]), (std::vector<int>{1, 0, 9, 2, 5, 9}));
    EXPECT_EQ(mix_noise_volume(s.voices[4]), (std::vector<int>{3, 0, 12, 3, 31, 12}));
    EXPECT_EQ(mix_noise_volume(s.voices[5]), (std::vector<int>{1, 0, 15}));
    EXPECT_NEAR(s.voices[5][0].hz, 392.0, 0.1);
}

// The highest harmonic of a note that an FM voice sounds with any strength,
// by Carson's rule: an operator modulated by others reaches its own multiple
// plus, for each of them, its index plus one times that one's highest. A
// modulator's index is taken as 8 pi at full level, less 0.75 dB a TL step;
// the feedback's as the chip's manual gives it (pi/16 at FB 1, doubling a step).
double highest_harmonic(const host::OpnVoice& v) {
    // Which operators modulate each one, and which are heard, per connection.
    static const std::vector<int> kModulators[8][4] = {
        {{}, {0}, {1}, {2}}, {{}, {}, {0, 1}, {2}}, {{}, {}, {1}, {0, 2}}, {{}, {0}, {}, {1, 2}},
        {{}, {0}, {}, {2}},  {{}, {0}, {0}, {0}},   {{}, {0}, {}, {}},     {{}, {}, {}, {}}};
    static const std::vector<int> kCarriers[8] = {{3},    {3},       {3},       {3},
                                                  {1, 3}, {1, 2, 3}, {1, 2, 3}, {0, 1, 2, 3}};
    double top[4] = {};
    for (int i = 0; i < 4; ++i) {
        const host::OpnOperator& op = v.op[i];
        top[i] = op.ml == 0 ? 0.5 : op.ml;
        if (i == 0 && v.feedback > 0) {
            top[i] *= 1 + std::numbers::pi / 16 * std::pow(2.0, v.feedback - 1);
        }
        for (int m : kModulators[v.connection][i]) {
            const double index = 8 * std::numbers::pi * std::pow(10.0, -0.75 * v.op[m].tl / 20);
            top[i] += (index + 1) * top[m];
        }
    }
    double highest = 0;
    for (int c : kCarriers[v.connection]) {
        highest = std::max(highest, top[c]);
    }
    return highest;
}

TEST(GxpVoices, the_sample_files_fm_notes_are_harmonic_and_keep_their_partials_below_27_khz) {
    std::ifstream in(std::string(WARBLOOM_ASSETS) + "/warbloom.gxp", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string why;
    const auto data = host::parse_gxp_data(text, 2457600, &why);
    ASSERT_TRUE(data) << why;
    for (size_t s = 0; s < data->songs.size(); ++s) {
        for (int voice = 0; voice < 3; ++voice) {
            for (const host::GxpNote& n : data->songs[s].voices[voice]) {
                const host::OpnVoice& v = data->fm_voices[n.instrument];
                SCOPED_TRACE("song " + std::to_string(s + 1) + ", @" +
                             std::to_string(n.instrument));
                for (const host::OpnOperator& op : v.op) {
                    EXPECT_GE(op.ml, 1);
                    EXPECT_EQ(op.dt, 0);
                }
                EXPECT_LT(n.hz * highest_harmonic(v), 27000.0) << n.hz << " Hz";
            }
        }
    }
}

}  // namespace
