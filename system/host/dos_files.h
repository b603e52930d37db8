// DOS file handles over the host file system. Names are DOS names: '\' and
// '/' both separate directories, a drive letter is ignored, and a name is
// found whatever its case, as on a DOS disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// DOS error codes the file functions return.
enum DosError : uint16_t {
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpen = 4,
    kDosAccessDenied = 5,
    kDosBadHandle = 6,
    kDosBadAccess = 12,
};

class DosFiles {
public:
    static constexpr int kMaxHandles = 20;  // FILES=20
    static constexpr int kFirstFileHandle = 5;

    DosFiles() = default;
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // A file that exists only in the model, found by its DOS name before the
    // host's files (for tests and fuzzing); one of the same name is replaced.
    void add_file(const std::string& name, const std::string& contents);

    // A device the model answers by name (such as a display driver's).
    void add_device(const std::string& name, bool control_read_fails);
    void remove_device(const std::string& name);

    // Opens for reading: the handle, or -(DOS error).
    int open_read(const std::string& dos_name);
    bool close(int handle);
    // Reads into `dst`: the count read, or -(DOS error).
    long read(int handle, uint8_t* dst, uint16_t count);
    // Moves the position: the new position, or -(DOS error).
    long long seek(int handle, int32_t offset, uint8_t origin);
    // IOCTL 4402h: reads control data from a device handle.
    long read_control(int handle, uint8_t* dst, uint16_t count);
    // What DOS's search finds of a file: its size, or -(DOS error) when no
    // file of that name is there.
    long long find(const std::string& dos_name) const;
    bool is_open(int handle) const;
    int open_count() const;

    // The program's own directory: a DOS name in `dos_directory` (such as
    // "C:\\WARBLOOM\\") is found in the first of `host_directories` that
    // has it, and is missing from the last when none has.
    void set_program_directory(const std::string& dos_directory,
                               std::vector<std::string> host_directories);

    // The host path a DOS name stands for (found case-insensitively), under
    // `base` when one is given.
    static std::string host_path(const std::string& dos_name, const std::string& base = "");

private:
    struct Slot {
        bool used = false;
        int fd = -1;         // host file, or -1 for a device
        std::string device;  // device name when fd is -1
        bool control_read_fails = false;
    };
    struct Device {
        std::string name;
        bool control_read_fails;
    };
    Slot* slot(int handle);
    // The host path of a DOS name, the program's own directory included.
    std::string resolve(const std::string& dos_name) const;
    int free_handle() const;

    struct MemoryFile {
        std::string name;
        int fd;  // an anonymous host file holding the contents
    };

    Slot slots_[kMaxHandles];
    std::vector<Device> devices_;
    std::vector<MemoryFile> memory_files_;
    std::string program_dos_directory_;  // with its closing '\\'
    std::vector<std::string> program_host_directories_;
};

}  // namespace host
