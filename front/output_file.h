// An output file of the run (the console's bytes, the VGM file), written
// through a buffer with every write and the close checked: a failure is
// reported once (front/report.h) and the file takes nothing more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace front {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates (or empties) `path`, or the file staged for it
    // (front/run_files.h); `what` names it in a failure ("the console"). False, with `error` (the
    // whole line without "warbloom: "), when it cannot.
    bool open(const std::string& path, std::string_view what, std::string& error);
    bool is_open() const { return fd_ >= 0; }
    void put(uint8_t byte) {
        if (used_ == sizeof buffer_) {
            flush();
        }
        buffer_[used_++] = static_cast<char>(byte);
    }
    // What is buffered to the file now.
    void flush();
    // Writes `bytes` at `offset` from the file's start, over what is there,
    // after what is buffered: a header completed once its sizes are known.
    // False when it fails (reported) or a write failed before; a file that
    // cannot seek (a FIFO) fails here.
    bool write_at(uint64_t offset, std::string_view bytes);
    // Flushes and closes. False when a write or the close failed (reported).
    bool close();
    bool failed() const { return failed_; }

private:
    void fail(int error_number);

    int fd_ = -1;
    bool failed_ = false;
    std::string what_;
    size_t used_ = 0;
    char buffer_[4096];
};

}  // namespace front
