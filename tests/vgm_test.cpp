// The VGM writer, read back by a small VGM reader of the test's own: the
// header's fields, every register write at its sample of 44,100 a second
// from its tick on each machine's tone clock, the waits in their shortest
// forms, the file as long as the run, the GD3 tag, and files that cannot be
// written or hold no more.
#include "front/sound/vgm.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/report.h"
#include "front/sound/samples.h"
#include "system/host/kind.h"
#include "system/ports.h"
#include "tests/support.h"

namespace {

using host::MachineKind;
using host::OpnWrite;

// What a VGM file holds, as a player reads it.
struct Played {
    uint64_t sample;
    uint8_t reg;
    uint8_t value;
    bool operator==(const Played&) const = default;
};

struct VgmFile {
    uint32_t eof = 0;      // at 0x04: the file's size less 4
    uint32_t version = 0;  // at 0x08
    uint32_t samples = 0;  // at 0x18: the length
    uint32_t loop = 0;     // at 0x1C
    uint32_t ym2203 = 0;   // at 0x44: the YM2203's clock
    uint32_t others = 0;   // the other chips' clocks that a 1.51 header holds, ORed
    size_t data = 0;       // where the commands start
    std::vector<Played> writes;
    uint64_t waited = 0;              // every wait added up
    size_t end = 0;                   // just after the end command
    std::vector<std::u16string> tag;  // the GD3 tag's texts
    std::string error;                // what the reader cannot take; empty: nothing
};

uint32_t u32(const std::string& f, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<uint8_t>(f[at + static_cast<size_t>(i)]);
    }
    return v;
}

VgmFile read_vgm(const std::string& f) {
    VgmFile v;
    if (f.size() < 0x80 || f.compare(0, 4, "Vgm ") != 0) {
        v.error = "no VGM header";
        return v;
    }
    v.eof = u32(f, 0x04);
    v.version = u32(f, 0x08);
    v.samples = u32(f, 0x18);
    v.loop = u32(f, 0x1C);
    v.ym2203 = u32(f, 0x44);
    for (const size_t at : {0x0C, 0x10, 0x2C, 0x30, 0x38, 0x40, 0x48, 0x4C, 0x50, 0x54, 0x58, 0x5C,
                            0x60, 0x64, 0x68, 0x6C, 0x70, 0x74}) {
        v.others |= u32(f, at);
    }
    v.data = 0x34 + u32(f, 0x34);
    for (size_t at = v.data; v.end == 0;) {
        if (at >= f.size()) {
            v.error = "no end command";
            return v;
        }
        const auto command = static_cast<uint8_t>(f[at]);
        const auto byte = [&](size_t k) -> uint8_t {
            return at + k < f.size() ? static_cast<uint8_t>(f[at + k]) : 0;
        };
        if (command == 0x55) {
            v.writes.push_back({v.waited, byte(1), byte(2)});
            at += 3;
        } else if (command == 0x61) {
            v.waited += byte(1) | byte(2) << 8;
            at += 3;
        } else if (command == 0x62 || command == 0x63) {
            v.waited += command == 0x62 ? 735 : 882;
            at += 1;
        } else if (command >= 0x70 && command <= 0x7F) {
            v.waited += command - 0x6F;
            at += 1;
        } else if (command == 0x66) {
            v.end = at + 1;
        } else {
            v.error = "unknown command " + std::to_string(command);
            return v;
        }
    }
    const size_t gd3 = 0x14 + u32(f, 0x14);
    if (u32(f, 0x14) == 0 || gd3 + 12 > f.size() || f.compare(gd3, 4, "Gd3 ") != 0 ||
        u32(f, gd3 + 4) != 0x100 || gd3 + 12 + u32(f, gd3 + 8) != f.size()) {
        v.error = "no GD3 tag that ends the file";
        return v;
    }
    std::u16string text;
    for (size_t at = gd3 + 12; at + 1 < f.size(); at += 2) {
        const auto unit = static_cast<char16_t>(static_cast<uint8_t>(f[at]) |
                                                static_cast<uint8_t>(f[at + 1]) << 8);
        if (unit == 0) {
            v.tag.push_back(text);
            text.clear();
        } else {
            text += unit;
        }
    }
    return v;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class Vgm : public ::testing::Test {
protected:
    void TearDown() override {
        std::remove(path_.c_str());
        front::forget_output_failure();
    }

    // The file of `writes` on a tone clock of `hz`, finished at `end_tick`.
    VgmFile written(uint32_t hz, const std::vector<OpnWrite>& writes, uint64_t end_tick,
                    const front::VgmWriter::Tag& tag = {"song", "NEC PC-9801"}) {
        front::VgmWriter vgm;
        std::string error;
        EXPECT_TRUE(vgm.open(path_, hz, host::Ym2203::kMasterClockHz, tag, error)) << error;
        for (const OpnWrite& w : writes) {
            vgm.write(w);
        }
        EXPECT_TRUE(vgm.finish(end_tick));
        bytes_ = slurp(path_);
        VgmFile v = read_vgm(bytes_);
        EXPECT_EQ(v.error, "");
        return v;
    }

    const std::string path_ = test::temp_path("out.vgm");
    std::string bytes_;  // the last file written
};

constexpr MachineKind kKinds[] = {MachineKind::kPc98, MachineKind::kPc98_8MHz, MachineKind::kDosV};

TEST_F(Vgm, the_header_names_the_ym2203_at_its_clock_the_length_and_no_loop) {
    const VgmFile v = written(2457600, {{0, 0x07, 0x38}, {2457600, 0x28, 0xF0}}, 3 * 2457600);
    EXPECT_EQ(v.version, 0x151u);
    EXPECT_EQ(v.eof, bytes_.size() - 4);
    EXPECT_EQ(v.ym2203, 3993600u);
    EXPECT_EQ(v.others, 0u);
    EXPECT_EQ(v.data, 0x80u);
    EXPECT_EQ(v.loop, 0u);
    EXPECT_EQ(v.samples, 3u * 44100);
    EXPECT_EQ(v.waited, v.samples);
    EXPECT_EQ(v.writes, (std::vector<Played>{{0, 0x07, 0x38}, {44100, 0x28, 0xF0}}));
}

TEST_F(Vgm, every_write_lies_at_the_sample_of_its_tick_in_time_order_without_drift) {
    for (const MachineKind kind : kKinds) {
        SCOPED_TRACE(host::kind_name(kind));
        const uint64_t hz = host::tone_clock_of(kind);
        const uint64_t day = 86400 * hz;
        // Ticks near sample edges, several writes at one tick, a day later,
        // and an earlier tick than the last, taken as the last.
        const std::vector<uint64_t> ticks = {
            0,      0,       1,   hz / 44100, hz / 44100 + 1, hz / 735, hz - 1, hz,
            hz + 1, day - 1, day, day,        day + hz / 3,   day + 5};
        std::vector<OpnWrite> writes;
        std::vector<Played> expected;
        uint64_t last = 0;
        for (size_t i = 0; i < ticks.size(); ++i) {
            const auto reg = static_cast<uint8_t>(0x20 + i);
            writes.push_back({ticks[i], reg, static_cast<uint8_t>(i)});
            last = std::max(last, ticks[i]);
            expected.push_back({last * 44100 / hz, reg, static_cast<uint8_t>(i)});
        }
        const VgmFile v = written(static_cast<uint32_t>(hz), writes, last);
        EXPECT_EQ(v.writes, expected);
        // The end rounded up, as the WAV file's length is.
        EXPECT_EQ(v.samples, (last * 44100 + hz - 1) / hz);
    }
}

TEST_F(Vgm, a_wait_takes_the_shortest_of_the_formats_commands) {
    struct Case {
        uint64_t gap;  // in samples
        std::string commands;
    };
    const Case cases[] = {
        {1, "\x70"},
        {16, "\x7F"},
        {17, "\x7F\x70"},
        {32, "\x7F\x7F"},
        {33, std::string("\x61\x21\x00", 3)},
        {735, "\x62"},
        {882, "\x63"},
        {1470, std::string("\x61\xBE\x05", 3)},
        {65535, "\x61\xFF\xFF"},
        {65536, "\x61\xFF\xFF\x70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        // A tone clock of 44,100 Hz: a tick is a sample.
        const VgmFile v = written(44100, {{0, 0x28, 0x00}, {c.gap, 0x28, 0xF0}}, c.gap);
        EXPECT_EQ(bytes_.substr(v.data + 3, v.end - 1 - v.data - 6), c.commands);
    }
}

TEST_F(Vgm, the_file_lasts_as_long_as_the_runs_sound_within_a_sample) {
    for (const MachineKind kind : kKinds) {
        const uint64_t hz = host::tone_clock_of(kind);
        for (const uint64_t end : {uint64_t{1}, hz / 7, 600 * hz + 12345, 3600 * hz - 1}) {
            SCOPED_TRACE(std::string(host::kind_name(kind)) + " " + std::to_string(end));
            const VgmFile v = written(static_cast<uint32_t>(hz), {{1, 0x28, 0xF1}}, end);
            EXPECT_EQ(v.waited, v.samples);
            // The run's length, and its WAV file's at 48 kHz.
            const double run = static_cast<double>(end) / static_cast<double>(hz);
            const double wav =
                static_cast<double>(front::samples_before(end, static_cast<uint32_t>(hz), 48000)) /
                48000;
            const double vgm = static_cast<double>(v.samples) / 44100;
            EXPECT_LT(std::abs(vgm - run), 1.0 / 44100);
            EXPECT_LT(std::abs(vgm - wav), 1.0 / 44100);
        }
    }
    // An end before the last write: the file ends there.
    EXPECT_EQ(written(44100, {{500, 0x28, 0xF0}}, 100).samples, 500u);
}

TEST_F(Vgm, the_tag_names_the_piece_from_its_file_the_program_and_the_machine) {
    struct Case {
        std::string path;
        MachineKind kind;
        std::u16string title;
        std::u16string system;
    };
    const Case cases[] = {
        {"/usr/share/warbloom/warbloom.gxp", MachineKind::kPc98, u"warbloom", u"NEC PC-9801"},
        {"SONG.GXP", MachineKind::kPc98_8MHz, u"SONG", u"NEC PC-9801"},
        {"my.songs/夜の歌.gxp", MachineKind::kDosV, u"夜の歌", u"IBM PC/AT compatible (DOS/V)"},
        {".hidden", MachineKind::kPc98, u".hidden", u"NEC PC-9801"},
        {"a\xFF\xE3\x81-\xF0\x9F\x8E\xB5.gxp", MachineKind::kPc98,
         u"a\uFFFD\uFFFD\uFFFD-\U0001F3B5", u"NEC PC-9801"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const VgmFile v = written(44100, {}, 0, front::VgmWriter::tag_for(c.path, c.kind));
        ASSERT_EQ(v.tag.size(), 11u);
        EXPECT_EQ(v.tag[0], c.title);
        EXPECT_EQ(v.tag[2], u"warbloom");
        EXPECT_EQ(v.tag[4], c.system);
        EXPECT_EQ(v.tag[9], u"warbloom");
    }
}

TEST_F(Vgm, a_file_that_cannot_be_made_is_refused_with_the_reason) {
    front::VgmWriter vgm;
    std::string error;
    const std::string path = test::temp_path("no/such/dir.vgm");
    EXPECT_FALSE(vgm.open(path, 44100, 3993600, {}, error));
    EXPECT_EQ(error, "cannot write the VGM file to '" + path + "': No such file or directory");
    EXPECT_FALSE(vgm.is_open());
    EXPECT_TRUE(vgm.finish(100));  // nothing to finish
}

TEST_F(Vgm, a_write_that_fails_is_reported_once_and_ends_the_run) {
    front::VgmWriter vgm;
    std::string error;
    ASSERT_TRUE(vgm.open("/dev/full", 44100, 3993600, {}, error)) << error;
    for (uint64_t tick = 0; tick < 44100 * 60; tick += 10) {
        vgm.write({tick, 0x28, 0xF0});
    }
    EXPECT_FALSE(vgm.finish(44100 * 60));
    EXPECT_TRUE(front::output_failed());
}

TEST_F(Vgm, a_regular_file_whose_write_fails_is_removed_not_left_claiming_what_it_lacks) {
    // The file may grow to 4 KiB only: a write past that fails as on a full disk.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    if (saved.rlim_max < small.rlim_cur || ::setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, old_handler);
        GTEST_SKIP() << "no file size limit can be set";
    }
    front::VgmWriter vgm;
    std::string error;
    const bool opened = vgm.open(path_, 44100, 3993600, {}, error);
    for (uint64_t tick = 0; tick < 44100; tick += 10) {
        vgm.write({tick, 0x28, 0xF0});
    }
    const bool finished = vgm.finish(44100);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_TRUE(opened) << error;
    EXPECT_FALSE(finished);
    EXPECT_TRUE(front::output_failed());
    EXPECT_FALSE(std::ifstream(path_).good());
}

TEST_F(Vgm, a_run_longer_than_the_file_can_count_ends_the_file_at_its_last_sample) {
    const uint64_t beyond = uint64_t{1} << 32;  // samples, on a tone clock of 44,100 Hz
    front::VgmWriter vgm;
    std::string error;
    ASSERT_TRUE(vgm.open(path_, 44100, 3993600, {}, error)) << error;
    vgm.write({100, 0x28, 0xF0});
    vgm.write({beyond + 100, 0x28, 0x00});  // not taken
    EXPECT_TRUE(front::output_failed());
    EXPECT_TRUE(vgm.finish(beyond + 200));
    const VgmFile v = read_vgm(slurp(path_));
    EXPECT_EQ(v.error, "");
    EXPECT_EQ(v.samples, 0xFFFFFFFFu);
    EXPECT_EQ(v.waited, v.samples);
    EXPECT_EQ(v.writes, (std::vector<Played>{{100, 0x28, 0xF0}}));
}

}  // namespace

namespace {

// The whole program: the sample FM file for 5 s with the sound to a WAV
// file and the board's writes to a VGM file.
TEST(VgmOfARun, holds_the_runs_chip_writes_in_time_order_and_lasts_as_long_as_its_wav) {
    for (const char* kind : {"pc98", "dosv"}) {
        SCOPED_TRACE(kind);
        const std::string vgm = test::temp_path("run.vgm");
        const std::string wav = test::temp_path("run.wav");
        const std::string cmd = std::string(WARBLOOM_EXE) + " --machine=" + kind +
                                " --clock=fast --input=none --time-limit=5 --console=/dev/null" +
                                " --audio=" + wav + " --vgm=" + vgm + " " + WARBLOOM_ASSETS +
                                "/warbloom.gxp 0 </dev/null >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string bytes = slurp(vgm);
        const VgmFile v = read_vgm(bytes);
        EXPECT_EQ(v.error, "");
        EXPECT_GE(v.version, 0x151u);
        EXPECT_EQ(v.ym2203, host::Ym2203::kMasterClockHz);
        EXPECT_EQ(v.others, 0u) << "no other chip";
        EXPECT_EQ(v.loop, 0u);
        EXPECT_EQ(v.eof, bytes.size() - 4);
        EXPECT_EQ(v.samples, v.waited);
        // The writes: notes keyed on and off, their samples never going back.
        size_t keys = 0;
        for (size_t i = 0; i < v.writes.size(); ++i) {
            keys += v.writes[i].reg == OPN_KEY ? 1 : 0;
            if (i > 0) {
                EXPECT_GE(v.writes[i].sample, v.writes[i - 1].sample);
            }
        }
        EXPECT_GT(keys, 20u);
        // As long as the WAV file, within a sample at 44.1 kHz.
        const double wav_samples = static_cast<double>(slurp(wav).size() - 44) / 2;
        EXPECT_NEAR(v.samples, wav_samples * 44100 / 48000, 1.0);
        std::remove(vgm.c_str());
        std::remove(wav.c_str());
    }
}

}  // namespace
