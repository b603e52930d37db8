// The VGM writer: a header of 128 bytes (version 1.51, the YM2203's clock),
// the commands (0x55 a register write, 0x61, 0x62, 0x63 and 0x70-0x7F the
// waits, 0x66 the end), then the GD3 tag; the header's sizes are written
// again at the end.
#include "front/sound/vgm.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "front/report.h"
#include "front/run_files.h"

namespace front {

namespace {

constexpr size_t kHeaderBytes = 0x80;
constexpr uint32_t kVersion = 0x151;               // 1.51, in binary-coded decimal
constexpr uint64_t kMaxEofOffset = 0xFFFFFFFFull;  // the file's size less 4

// VGM's commands.
constexpr uint8_t kYm2203Write = 0x55;  // register, value
constexpr uint8_t kWait = 0x61;         // a 16-bit count of samples
constexpr uint8_t kWait735 = 0x62;      // a 60th of a second
constexpr uint8_t kWait882 = 0x63;      // a 50th of a second
constexpr uint8_t kWaitShort = 0x70;    // 0x70 + n - 1: n samples, 1 to 16
constexpr uint8_t kEnd = 0x66;

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The header for a file of `eof` bytes after its fifth, the tag at `gd3`
// and `samples` long; every other chip's clock 0, no loop.
std::array<uint8_t, kHeaderBytes> header(uint32_t eof, uint32_t gd3, uint32_t samples,
                                         uint32_t chip_clock_hz) {
    std::array<uint8_t, kHeaderBytes> h{};
    std::memcpy(&h[0x00], "Vgm ", 4);
    put32(&h[0x04], eof);  // the end of the file, from here
    put32(&h[0x08], kVersion);
    put32(&h[0x14], gd3 != 0 ? gd3 - 0x14 : 0);  // the tag, from here
    put32(&h[0x18], samples);                    // the length
    put32(&h[0x34], kHeaderBytes - 0x34);        // the commands, from here
    put32(&h[0x44], chip_clock_hz);              // the YM2203
    h[0x7A] = 0x01;  // the YM2203's SSG: the usual output (the format's default)
    return h;
}

// `text` (UTF-8) as UTF-16, little-endian, with its terminating 0; a byte
// that starts no valid sequence as U+FFFD.
void put_utf16(std::string_view text, std::string& out) {
    auto unit = [&out](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // The sequence's length from its first byte; 0: it starts none.
        size_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead < 0xF5) {
            length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        }
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // No longer form than needed, no surrogate, nothing past U+10FFFF.
        valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
        if (!valid) {
            unit(0xFFFD);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
        i += length;
    }
    unit(0);
}

// The GD3 tag, whole: its eleven texts, English and Japanese in turn.
std::string gd3(const VgmWriter::Tag& tag) {
    std::string texts;
    put_utf16(tag.title, texts);   // the track
    put_utf16("", texts);          // its Japanese name
    put_utf16("warbloom", texts);  // the game
    put_utf16("", texts);
    put_utf16(tag.system, texts);  // the machine
    put_utf16("", texts);
    put_utf16("", texts);  // the author
    put_utf16("", texts);
    put_utf16("", texts);                                                     // the date
    put_utf16("warbloom", texts);                                             // who made the file
    put_utf16("The FM board's chip alone: the beeper is not in it.", texts);  // notes
    std::string out = "Gd3 ";
    uint8_t word[4];
    put32(word, 0x100);  // version 1.00
    out.append(reinterpret_cast<const char*>(word), 4);
    put32(word, static_cast<uint32_t>(texts.size()));
    out.append(reinterpret_cast<const char*>(word), 4);
    return out + texts;
}

}  // namespace

VgmWriter::Tag VgmWriter::tag_for(std::string_view song_path, host::MachineKind kind) {
    std::string_view name = song_path.substr(song_path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return Tag{std::string(name),
               host::is_pc98(kind) ? "NEC PC-9801" : "IBM PC/AT compatible (DOS/V)"};
}

VgmWriter::~VgmWriter() {
    finish(last_tick_);
}

bool VgmWriter::open(const std::string& path, uint32_t tone_clock_hz, uint32_t chip_clock_hz,
                     const Tag& tag, std::string& error) {
    finish(last_tick_);
    path_ = output_path(path);  // the staged file (front/run_files.h), or `path`
    what_ = "cannot write the VGM file to '" + printable(path) + "'";
    tone_clock_hz_ = std::max<uint32_t>(tone_clock_hz, 1);
    chip_clock_hz_ = chip_clock_hz;
    samples_ = 0;
    last_tick_ = 0;
    bytes_ = 0;
    full_ = false;
    gd3_ = gd3(tag);
    if (!file_.open(path, "the VGM file", error)) {
        return false;
    }
    struct stat st {};
    regular_ = ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    for (const uint8_t byte : header(0, 0, 0, chip_clock_hz_)) {
        put(byte);
    }
    return true;
}

uint64_t VgmWriter::sample_at(uint64_t tick) const {
    return tick / tone_clock_hz_ * kSampleRate +
           tick % tone_clock_hz_ * kSampleRate / tone_clock_hz_;
}

void VgmWriter::put(uint8_t byte) {
    file_.put(byte);
    ++bytes_;
}

void VgmWriter::full() {
    full_ = true;
    report_output_failure(what_, "the VGM file is full (4 GiB or 2^32 samples)");
}

bool VgmWriter::room_for(uint64_t bytes) {
    if (bytes_ + bytes + 1 + gd3_.size() - 4 > kMaxEofOffset) {
        full();
        return false;
    }
    return true;
}

void VgmWriter::wait_until(uint64_t sample) {
    const uint64_t to = std::min(sample, kMaxSamples);
    while (samples_ < to) {
        const uint64_t gap = to - samples_;
        uint64_t n = 0;
        if (gap == 735 || gap == 882) {
            if (!room_for(1)) {
                return;
            }
            put(gap == 735 ? kWait735 : kWait882);
            n = gap;
        } else if (gap <= 32) {
            if (!room_for(1)) {
                return;
            }
            n = std::min<uint64_t>(gap, 16);
            put(static_cast<uint8_t>(kWaitShort + n - 1));
        } else {
            if (!room_for(3)) {
                return;
            }
            n = std::min<uint64_t>(gap, 0xFFFF);
            put(kWait);
            put(static_cast<uint8_t>(n));
            put(static_cast<uint8_t>(n >> 8));
        }
        samples_ += n;
    }
    if (sample > kMaxSamples) {
        full();
    }
}

void VgmWriter::write(const host::OpnWrite& write) {
    if (!file_.is_open() || full_ || file_.failed()) {
        return;
    }
    last_tick_ = std::max(write.tick, last_tick_);
    wait_until(sample_at(last_tick_));
    if (full_ || !room_for(3)) {
        return;
    }
    put(kYm2203Write);
    put(write.reg);
    put(write.value);
}

bool VgmWriter::finish(uint64_t end_tick) {
    if (!file_.is_open()) {
        return true;
    }
    last_tick_ = std::max(end_tick, last_tick_);
    if (!full_) {
        // The samples for the instants before the end, rounded up as the
        // WAV file's are: both then end within a sample of each other.
        const uint64_t rest = last_tick_ % tone_clock_hz_ * kSampleRate % tone_clock_hz_;
        wait_until(sample_at(last_tick_) + (rest != 0 ? 1 : 0));
    }
    // room_for() keeps room for these two at every step.
    put(kEnd);
    const uint64_t gd3_at = bytes_;
    for (const char c : gd3_) {
        put(static_cast<uint8_t>(c));
    }
    const auto h = header(static_cast<uint32_t>(bytes_ - 4), static_cast<uint32_t>(gd3_at),
                          static_cast<uint32_t>(samples_), chip_clock_hz_);
    file_.write_at(0, std::string_view(reinterpret_cast<const char*>(h.data()), h.size()));
    const bool ok = file_.close();
    if (!ok && regular_) {
        std::remove(path_.c_str());
    }
    return ok;
}

}  // namespace front
