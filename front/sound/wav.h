// A WAV file written as the sound is made: 16-bit PCM, mono. The header goes
// out first with empty sizes and is completed when the file is closed, so a
// recording of any length needs no more memory than one block of samples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace front {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();  // closes the file, as close() does
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or replaces) `path`, or the file staged for it
    // (front/run_files.h); a regular file that is there is written
    // over in place and cut to its new length at close(). False, with
    // error(), when it cannot.
    bool open(const std::string& path, uint32_t sample_rate = 48000);

    // Appends samples of -1..1 (beyond that clipped, NaN as 0), rounded to 16
    // bits. False, with error(), when the file cannot take them: at the 4 GiB
    // that a WAV file can hold the file stays valid up to the last samples
    // written; after a write error (a full disk) it is removed at close(),
    // since what reached the disk is not known. Either way it takes no more.
    // Samples are written in large blocks, so a write error may show only
    // at a later write() or at close().
    bool write(std::span<const float> samples);

    // Writes the sizes into the header and closes the file. False, with
    // error(), when that fails or a write failed before: the file is then
    // removed, never left with a header that claims what it does not hold.
    // Does nothing if no file is open.
    bool close();

    bool is_open() const { return file_ != nullptr; }
    uint64_t samples_written() const { return samples_; }
    // What went wrong ("No such file or directory"), one line without the
    // line end; the caller names the file.
    const std::string& error() const { return error_; }

    // The largest number of samples a file holds.
    static constexpr uint64_t kMaxSamples = (0xFFFFFFFFull - 36) / 2;

private:
    bool fail(const std::string& what);
    void discard();

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the file's, for large writes
    std::string path_;
    bool write_failed_ = false;  // a write error: the file is removed at close
    bool regular_ = false;       // a regular file, which may be removed
    uint32_t rate_ = 48000;
    uint64_t samples_ = 0;
    bool failed_ = false;    // a write failed: take no more
    bool in_place_ = false;  // an existing file written over, cut to length at close()
    std::string error_;
};

}  // namespace front
