// The WAV writer: a RIFF header with a "fmt " chunk (PCM, one channel, 16
// bits) and a "data" chunk whose sizes are filled in at the end.
#include "front/sound/wav.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "front/run_files.h"

namespace front {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr size_t kBlockSamples = 4096;   // samples converted at a time
constexpr size_t kFileBuffer = 1 << 20;  // bytes the file collects before it writes

void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

// The header for `data_bytes` of samples.
std::array<uint8_t, kHeaderBytes> header(uint32_t sample_rate, uint32_t data_bytes) {
    std::array<uint8_t, kHeaderBytes> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], 36 + data_bytes);  // everything after this field
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);               // the fmt chunk's size
    put16(&h[20], 1);                // PCM
    put16(&h[22], 1);                // one channel
    put32(&h[24], sample_rate);      // samples per second
    put32(&h[28], sample_rate * 2);  // bytes per second
    put16(&h[32], 2);                // bytes per sample frame
    put16(&h[34], 16);               // bits per sample
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], data_bytes);
    return h;
}

// Samples of -1..1 to 16 bits: NaN as 0, beyond the range clipped, rounded
// half away from zero. Without branches, and each step in the form of one
// vector instruction, so that the loop runs on vectors.
void to_pcm16(const float* in, size_t n, int16_t* out) {
    for (size_t i = 0; i < n; ++i) {
        float x = in[i];
        x = x == x ? x : 0.0f;
        x = x > -1.0f ? x : -1.0f;
        x = x < 1.0f ? x : 1.0f;
        const float scaled = x * 32767.0f;
        // scaled - 0.5 is -(0.5 - scaled) exactly, so this is the rounding
        // of the positive value, negated (-0 rounds to 0 with either sign).
        const int rounded = static_cast<int>(scaled + std::copysign(0.5f, scaled));
        // Within 16 bits already; clamped to them all the same, the
        // narrowing is one saturating instruction for several samples.
        out[i] = static_cast<int16_t>(std::clamp(rounded, -32768, 32767));
    }
}

}  // namespace

WavWriter::~WavWriter() {
    close();
}

bool WavWriter::fail(const std::string& what) {
    error_ = what;
    failed_ = true;
    return false;
}

bool WavWriter::open(const std::string& path, uint32_t sample_rate) {
    close();
    samples_ = 0;
    failed_ = false;
    write_failed_ = false;
    error_.clear();
    path_ = output_path(path);  // the staged file (front/run_files.h), or `path`
    // An existing regular file is written over in place and cut to its new
    // length at close(), not emptied first: a file emptied and written again
    // is put on disk at once when it is closed (ext4 does this, so that a
    // file replaced this way is never found empty after a crash), which
    // costs more than a whole fast render.
    struct stat st {};
    in_place_ = ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    file_ = in_place_ ? std::fopen(path_.c_str(), "r+b") : nullptr;
    if (file_ == nullptr) {
        in_place_ = false;
        file_ = std::fopen(path_.c_str(), "wb");
    }
    if (file_ == nullptr) {
        return fail(std::strerror(errno));
    }
    struct stat opened {};
    regular_ = ::fstat(::fileno(file_), &opened) == 0 && S_ISREG(opened.st_mode);
    // Large writes: a render of many small chunks costs few system calls.
    // (Without a buffer of its own, the file's buffer is the size of a disk
    // block, whatever size is asked for.)
    if (!buffer_) {
        buffer_ = std::make_unique<char[]>(kFileBuffer);
    }
    std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBuffer);
    const auto h = header(sample_rate, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        fail(std::strerror(errno));
        std::fclose(file_);
        file_ = nullptr;
        discard();
        return false;
    }
    rate_ = sample_rate;
    return true;
}

bool WavWriter::write(std::span<const float> samples) {
    if (file_ == nullptr || failed_) {
        return false;
    }
    bool full = false;
    if (samples.size() > kMaxSamples - samples_) {
        samples = samples.first(static_cast<size_t>(kMaxSamples - samples_));
        full = true;
    }
    std::array<int16_t, kBlockSamples> block;
    while (!samples.empty()) {
        const size_t n = std::min(samples.size(), kBlockSamples);
        to_pcm16(samples.data(), n, block.data());
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < n; ++i) {
                const auto u = static_cast<uint16_t>(block[i]);
                block[i] = static_cast<int16_t>(static_cast<uint16_t>(u << 8 | u >> 8));
            }
        }
        if (std::fwrite(block.data(), 2, n, file_) != n) {
            write_failed_ = true;
            return fail(std::strerror(errno));
        }
        samples_ += n;
        samples = samples.subspan(n);
    }
    if (full) {
        return fail("the WAV file is full (4 GiB)");
    }
    return true;
}

bool WavWriter::close() {
    if (file_ == nullptr) {
        return true;
    }
    bool ok = !write_failed_;
    if (ok) {
        const auto h = header(rate_, static_cast<uint32_t>(samples_ * 2));
        errno = 0;
        ok = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
             std::fwrite(h.data(), 1, h.size(), file_) == h.size() && std::fflush(file_) == 0;
        if (ok && in_place_) {
            // What is left of the file it replaces goes.
            ok = ::ftruncate(::fileno(file_), static_cast<off_t>(kHeaderBytes + samples_ * 2)) == 0;
        }
        if (!ok) {
            error_ = std::strerror(errno != 0 ? errno : EIO);
        }
    }
    const int saved = errno;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        error_ = std::strerror(errno != 0 ? errno : saved);
    }
    file_ = nullptr;
    if (!ok) {
        discard();
        failed_ = true;
    }
    return ok;
}

void WavWriter::discard() {
    // Only a file of our own making: a device or a FIFO given as the file stays.
    if (regular_) {
        std::remove(path_.c_str());
    }
}

}  // namespace front
