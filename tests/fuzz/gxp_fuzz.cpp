// Fuzzing the GXP reader and the model's FM driver: any bytes as a GXP file,
// read by the reader (a text it refuses says where and why; one it takes
// gives FM voices in the chip's ranges, notes of the driver's volumes, mixes
// and noise periods, and songs as long as their longest voice), then loaded
// by the program's driver link and handed to the driver, which must take
// exactly what the reader takes, and its first songs played for a second of
// machine time each and stopped. One machine with the driver resident is
// reused for every input (fuzz_machine.h); a port or service error, or the
// machine left otherwise, is a crash.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "fm/fmlink.h"
#include "system/host/fmdriver.h"
#include "system/host/gxp.h"
#include "system/host/machine.h"
#include "tests/fuzz/fuzz_machine.h"

namespace {

std::unique_ptr<host::FmDriver> g_driver;

void check_reader(const fuzz::Reused& reused, const std::string& text, uint32_t hz,
                  size_t& songs_read, bool& taken) {
    std::string why;
    const auto data = host::parse_gxp_data(text, hz, &why);
    taken = data.has_value();
    if (!data) {
        if (!why.starts_with("line ")) {
            reused.fail("a refused text without the line where the reader stopped");
        }
        return;
    }
    for (const host::OpnVoice& v : data->fm_voices) {
        bool in_range = v.connection <= 7 && v.feedback <= 7;
        for (const host::OpnOperator& op : v.op) {
            in_range = in_range && op.ar <= 31 && op.dr <= 31 && op.sr <= 31 && op.rr <= 15 &&
                       op.sl <= 15 && op.tl <= 127 && op.ks <= 3 && op.ml <= 15 && op.dt <= 7;
        }
        if (!in_range) {
            reused.fail("an FM voice's field out of the chip's range");
        }
    }
    const std::vector<host::GxpSong>* songs = &data->songs;
    songs_read = songs->size();
    for (const host::GxpSong& song : *songs) {
        uint64_t longest = 0;
        for (const auto& voice : song.voices) {
            uint64_t sum = 0;
            for (const host::GxpNote& n : voice) {
                if (n.volume > 15 || n.mix < 1 || n.mix > 3 || n.noise > 31 ||
                    !std::isfinite(n.hz) || n.hz < 0) {
                    reused.fail("a note out of the driver's range");
                }
                sum += n.ticks;
            }
            longest = std::max(longest, sum);
        }
        if (song.length != longest) {
            reused.fail("a song's length is not its longest voice's");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::Reused reused(host::MachineKind::kPc98, [](host::Machine& m) {
        g_driver = std::make_unique<host::FmDriver>(m);
    });
    host::Machine& m = reused.begin();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t songs_read = 0;
    bool taken = false;
    check_reader(reused, text, m.tone_clock_hz(), songs_read, taken);

    bool bad_event = false;
    g_driver->set_note_sink([&bad_event](const host::FmNoteEvent& e) {
        bad_event =
            bad_event || e.voice >= host::FmDriver::kVoices || !std::isfinite(e.hz) || e.hz < 0;
    });
    m.dos().files().add_file("FUZZ.GXP", text);
    const SysFar block = fmlink_load_file("FUZZ.GXP");
    if ((block.seg != 0) != (size < 65536)) {
        reused.fail("the driver link loads what it should not, or not what it should");
    }
    if (block.seg != 0) {
        const bool driver_takes = fmlink_set_data(block) == 1;
        // The text up to a NUL byte is what the driver sees of the block.
        if (driver_takes != taken && text.find('\0') == std::string::npos) {
            reused.fail("the driver and the reader disagree");
        }
        if (driver_takes) {
            const uint16_t count = fmlink_song_count();
            if (text.find('\0') == std::string::npos && count != songs_read) {
                reused.fail("the driver's song count is not the reader's");
            }
            const uint64_t second = m.tone_clock_hz();
            for (uint16_t n = 1; n <= std::min<uint16_t>(count, 3); ++n) {
                fmlink_play(n);
                m.time().advance_to(m.now() + second);
                fmlink_stop();
                m.time().advance_to(m.now() + second / 10);
                if (fmlink_is_playing() != 0) {
                    reused.fail("a song still sounds after the stop");
                }
            }
        }
        fmlink_end();
        fmlink_free_data(block);
    }
    g_driver->set_note_sink(nullptr);
    if (bad_event) {
        reused.fail("a note event out of range");
    }
    reused.end();
    return 0;
}
