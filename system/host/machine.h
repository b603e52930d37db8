// The machine model: what the program touches of a PC-9801 or a PC/AT with
// DOS, at the level of memory, ports, interrupt vectors and services. A
// Machine builds its parts over one memory and wires them together: the time
// base, the board with its chips, the processor side, the BIOS and DOS, and
// a recorder when a test attaches one; it keeps the few calls the front end
// makes. One Machine is current at a time; the primitives of
// system/platform.h act on its parts (system/host/primitives.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/host/bios.h"
#include "system/host/board.h"
#include "system/host/dos.h"
#include "system/host/errors.h"
#include "system/host/kind.h"
#include "system/host/memory.h"
#include "system/host/processor.h"
#include "system/host/recorder.h"
#include "system/host/time_base.h"
#include "system/platform.h"

namespace host {

class Machine {
public:
    explicit Machine(MachineKind kind, MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    MachineKind kind() const { return kind_; }
    Memory& memory() { return mem_; }
    const Memory& memory() const { return mem_; }

    // The parts
    TimeBase& time() { return time_; }
    Board& board() { return board_; }
    Processor& cpu() { return cpu_; }
    Bios& bios() { return bios_; }
    Dos& dos() { return dos_; }
    const Board& board() const { return board_; }
    const Processor& cpu() const { return cpu_; }
    const Dos& dos() const { return dos_; }

    // A recorder, attached once (the same one after that): what the run does
    // from now on is kept in it. None unless attached.
    Recorder& attach_recorder();
    Recorder* recorder() const { return recorder_.get(); }

    // What the front end uses: time, the sinks, the user.
    uint32_t tone_clock_hz() const { return time_.tone_clock_hz(); }
    uint64_t now() const { return time_.now(); }
    ClockMode clock_mode() const { return time_.clock_mode(); }
    void set_clock_mode(ClockMode mode) { time_.set_clock_mode(mode); }
    void set_console_sink(std::function<void(uint8_t)> sink) {
        dos_.set_console_sink(std::move(sink));
    }
    void set_stdout_sink(std::function<void(std::string_view)> sink) {
        dos_.set_stdout_sink(std::move(sink));
    }
    void set_beeper_sink(std::function<void(const BeeperSegment&)> sink) {
        board_.set_beeper_sink(std::move(sink));
    }
    void set_time_sink(std::function<void(uint64_t)> sink) { time_.set_time_sink(std::move(sink)); }
    void set_time_sink_from(uint64_t tick) { time_.set_time_sink_from(tick); }
    void mouse_motion(int dx, int dy) { board_.mouse_motion(dx, dy); }
    void mouse_buttons(bool left, bool right) { board_.mouse_buttons(left, right); }
    void type_key(uint8_t ch) { dos_.type_key(ch); }
    void at_time(uint64_t tick, std::function<void()> fn) { time_.at_time(tick, std::move(fn)); }

    // Errors: ports and services the kind does not have
    const std::vector<std::string>& errors() const { return errors_.list(); }
    void error(std::string what) { errors_.add(std::move(what)); }

    // State check
    struct State {
        std::array<uint32_t, 256> vectors;
        std::vector<MemoryBlock> blocks;
        int open_files;
        bool interrupt_flag;
        uint8_t master_mask;
        uint8_t slave_mask;
        uint8_t rtc_a;
        uint8_t rtc_b;
        uint8_t pit0_mode;       // PC/AT 8253 counter 0, the BIOS's timer: its mode and
        uint16_t pit0_count;     // the count last loaded (0 for 65,536); 0 on a PC-9801
        uint32_t mouse_handler;  // the mouse driver's event handler (segment:offset)
        uint16_t mouse_mask;     // and its call mask
        uint8_t mouse_mode;      // the bus-mouse interface's 8255
        uint8_t mouse_port_c;
        uint8_t mouse_rate;
        uint8_t system_port_c;  // the system port's 8255 (the buzzer bit)
        bool operator==(const State&) const = default;
    };
    State snapshot() const;
    std::string describe_difference(const State& before, const State& after) const;

private:
    MachineKind kind_;
    Memory mem_;
    Errors errors_;
    std::unique_ptr<Recorder> recorder_;
    TimeBase time_;
    Board board_;
    Processor cpu_;
    Bios bios_;
    Dos dos_;
};

[[noreturn]] void no_machine();
inline Machine& machine() {
    if (g_current_machine == nullptr) {
        no_machine();
    }
    return *g_current_machine;
}
bool has_machine();

class CurrentMachine {
public:
    explicit CurrentMachine(Machine& m);
    ~CurrentMachine();
    CurrentMachine(const CurrentMachine&) = delete;
    CurrentMachine& operator=(const CurrentMachine&) = delete;

private:
    Machine* previous_;
};

}  // namespace host
