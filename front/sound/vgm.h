// The FM board's chip as a VGM file (version 1.51): its register writes as
// the run makes them, each at its sample of 44,100 a second, for any VGM
// player to play the chip's part of the run. The beeper is not in it: VGM
// has no such chip. The commands go out as they come, after a header whose
// sizes are completed when the file is finished, so a file of any length
// needs no more memory than the output file's buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "front/output_file.h"
#include "system/host/kind.h"
#include "system/host/ym2203.h"

namespace front {

class VgmWriter {
public:
    // VGM's clock: every wait is in samples of this rate.
    static constexpr uint32_t kSampleRate = 44100;

    // What the file's GD3 tag names, as UTF-8 (a byte of no valid sequence
    // becomes U+FFFD): the piece and the machine it was made on. The tag
    // names the program too, as the game and as the file's maker.
    struct Tag {
        std::string title;
        std::string system;
    };
    // The tag for a run of `song_path` on `kind`: the file's name without
    // its folders and its ending as the title, "NEC PC-9801" or the DOS/V
    // PC's name as the system.
    static Tag tag_for(std::string_view song_path, host::MachineKind kind);

    VgmWriter() = default;
    ~VgmWriter();  // finishes at the last write's sample, as finish() does
    VgmWriter(const VgmWriter&) = delete;
    VgmWriter& operator=(const VgmWriter&) = delete;

    // Creates (or empties) `path` for the writes of a YM2203 clocked at
    // `chip_clock_hz`, whose ticks count `tone_clock_hz` (the machine's tone
    // clock). False, with `error` (the whole line without "warbloom: "),
    // when it cannot.
    bool open(const std::string& path, uint32_t tone_clock_hz, uint32_t chip_clock_hz,
              const Tag& tag, std::string& error);
    bool is_open() const { return file_.is_open(); }

    // One register write, no earlier than the last (an earlier tick is taken
    // as the last one's). Its sample is floor(tick * 44,100 / tone clock),
    // exactly at any tick. A failure to write is reported once (front/report.h)
    // and the file takes nothing more; so does a file that is full (4 GiB,
    // or 2^32 samples: 27 hours), which stays valid up to its last write.
    void write(const host::OpnWrite& write);

    // Waits up to the first sample at or after `end_tick` (the run's end,
    // rounded up as the WAV file's samples are: the file then lasts as long
    // as the run's sound, within a sample), ends the commands,
    // adds the tag, completes the header and closes the file. False when
    // that or an earlier write failed: the file is then removed, never left
    // with a header that claims what it does not hold (a device or a FIFO
    // given as the file stays). Does nothing if no file is open.
    bool finish(uint64_t end_tick);

    // The sample the commands have reached.
    uint64_t samples() const { return samples_; }

    // The largest sample count a file holds.
    static constexpr uint64_t kMaxSamples = 0xFFFFFFFFull;

private:
    // The sample of `tick`, from the whole seconds and the rest apart, so
    // that no product overflows.
    uint64_t sample_at(uint64_t tick) const;
    // Waits from samples_ to `sample` (kept within kMaxSamples).
    void wait_until(uint64_t sample);
    void put(uint8_t byte);
    // Room for `bytes` more of commands, with the end and the tag after
    // them; false, reported once, when there is none.
    bool room_for(uint64_t bytes);
    void full();

    OutputFile file_;
    std::string path_;
    std::string what_;      // "cannot write the VGM file to 'PATH'"
    bool regular_ = false;  // a regular file, which may be removed
    bool full_ = false;     // the file takes no more
    std::string gd3_;       // the tag, whole
    uint32_t tone_clock_hz_ = 1;
    uint32_t chip_clock_hz_ = 0;
    uint64_t samples_ = 0;    // the commands' position
    uint64_t last_tick_ = 0;  // the last write's tick
    uint64_t bytes_ = 0;      // written so far, the header included
};

}  // namespace front
