// DOS on the model: the program's layout in memory as DOS leaves it, its
// files and memory blocks, the console, standard output and the keys typed,
// the data the program hands DOS, and interrupt 21h's functions, one handler
// each (system/host/dos_services.cpp), with interrupt 29h's fast console.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/host/dos_files.h"
#include "system/host/dos_memory.h"
#include "system/host/errors.h"
#include "system/host/kind.h"
#include "system/host/memory.h"
#include "system/host/recorder.h"
#include "system/platform.h"

namespace host {

// Thrown by plat_exit on the model; the front end or a test catches it.
struct ProgramExit {
    int code;
};

class Bios;
class Processor;
class TimeBase;

class Dos {
public:
    // The program's own path, as its environment holds it and its argument 0
    // gives it: short, whatever the host's path to the executable, so that
    // the default song's name beside it fits the program's record. Names in
    // its directory are found where the front end says (DosFiles).
    static constexpr char kProgramDirectory[] = "C:\\WARBLOOM\\";
    static constexpr char kProgramPath[] = "C:\\WARBLOOM\\WARBLOOM.EXE";

    // `bios` holds the probes' answers that DOS gives too.
    Dos(Memory& memory, Processor& cpu, TimeBase& time, const Bios& bios, Errors& errors)
        : mem_(memory), cpu_(cpu), time_(time), bios_(bios), errors_(errors) {}
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // DOS's vectors and services.
    void install();
    // The program's environment and its own block with its PSP, as DOS
    // leaves them when it starts the program.
    void setup_program(const MachineConfig& config);
    // Ends the program as DOS does: its memory blocks (but its own) freed.
    void end_program();

    DosMemory& dos_memory() { return dos_memory_; }
    const DosMemory& dos_memory() const { return dos_memory_; }
    DosFiles& files() { return files_; }
    const DosFiles& files() const { return files_; }
    uint16_t psp_segment() const { return psp_; }
    // The offset in the program's segment of interrupt routine `n`.
    uint16_t routine_offset(int n) const {
        return static_cast<uint16_t>(program_paras_ * 16 - kRoutineArea + n * 16);
    }
    static constexpr uint16_t kRoutineArea = 0x100;

    void record_into(Recorder* recorder) { recorder_ = recorder; }

    // Console, standard output, keyboard
    void set_console_sink(std::function<void(uint8_t)> sink) { console_sink_ = std::move(sink); }
    void console_out(uint8_t byte);
    void set_stdout_sink(std::function<void(std::string_view)> sink) {
        stdout_sink_ = std::move(sink);
    }
    void stdout_out(std::string_view bytes);
    void type_key(uint8_t ch) { keys_.push_back(ch); }
    size_t keys_waiting() const { return keys_.size(); }

    // The program's data handed to DOS (plat_near, plat_near_out): copied into
    // the program's segment for the call, and what the call wrote copied back
    // when it returns (unpack_staged).
    SysFar stage(const void* src, uint16_t size, void* copy_back);
    void unpack_staged() {
        if (!staged_.empty()) {
            unpack();
        }
    }

    // DOS's own services, reached through the vector table.
    void dos_service(SysRegs& r);   // interrupt 21h: one handler per function
    void fast_console(SysRegs& r);  // interrupt 29h

private:
    void unpack();
    std::string name_at(uint16_t seg, uint16_t off) const;

    // The handlers of interrupt 21h, by AH.
    using Handler = void (Dos::*)(SysRegs&);
    static constexpr std::array<Handler, 256> function_table();
    void not_modelled(SysRegs& r);
    void direct_console(SysRegs& r);
    void input_status(SysRegs& r);
    void flush_input(SysRegs& r);
    void set_vector(SysRegs& r);
    void get_dta(SysRegs& r);
    void get_vector(SysRegs& r);
    void open(SysRegs& r);
    void close(SysRegs& r);
    void read(SysRegs& r);
    void seek(SysRegs& r);
    void ioctl(SysRegs& r);
    void allocate(SysRegs& r);
    void release(SysRegs& r);
    void terminate(SysRegs& r);
    void find_first(SysRegs& r);
    void lead_bytes(SysRegs& r);

    Memory& mem_;
    Processor& cpu_;
    TimeBase& time_;
    const Bios& bios_;
    Errors& errors_;
    Recorder* recorder_ = nullptr;
    DosMemory dos_memory_{mem_};
    DosFiles files_;
    uint16_t psp_ = 0;
    uint16_t program_paras_ = 0;

    std::function<void(uint8_t)> console_sink_;
    std::function<void(std::string_view)> stdout_sink_;
    std::vector<uint8_t> keys_;

    struct Staged {
        uint16_t off;
        uint16_t size;
        void* copy_back;
    };
    std::vector<Staged> staged_;
    uint16_t stage_next_ = 0;
};

}  // namespace host
