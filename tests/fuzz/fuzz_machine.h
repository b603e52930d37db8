// The machine a fuzz target runs each input on: one model built once for
// the whole fuzzing run and put back after every input, so that an input
// runs as it would alone at a fraction of the cost of a new model. The
// beeper engine's targets also start the engine once (music_init clears
// every part buffer, the largest cost of a small input) and put it back
// before every input as music_init left it: its records, the arena's
// memory byte for byte, and the tone generator's divisor; the playback
// timer runs on. An input that leaves the machine otherwise than it found
// it (a vector, a mask, a memory block, an open file, a port or service
// error), or the arena unbalanced, is a crash.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "music/arena.h"
#include "music/engine.h"
#include "music/timer.h"
#include "music/tone.h"
#include "system/host/machine.h"
#include "system/sysops.h"
#include "front/logic_state.h"

namespace fuzz {

class Reused {
public:
    // `prepare` sets up what stays for the whole run (a resident driver),
    // before the machine's state is taken as the one every input finds.
    explicit Reused(host::MachineKind kind,
                    const std::function<void(host::Machine&)>& prepare = nullptr)
        : machine_(std::make_unique<host::Machine>(kind)) {
        if (prepare) {
            prepare(*machine_);
        }
        found_ = machine_->snapshot();
    }
    Reused(const Reused&) = delete;
    Reused& operator=(const Reused&) = delete;

    // The machine, current until end(), with the logic as a started program
    // has it.
    host::Machine& begin() {
        current_ = std::make_unique<host::CurrentMachine>(*machine_);
        front::reset_logic_state();
        return *machine_;
    }

    // Checks that the input left the machine as it found it (or ends the
    // process as a crash), then clears the free memory the input wrote to.
    void end() {
        host::Machine& m = *machine_;
        // The program's blocks given back, as DOS does when a program ends.
        for (const host::MemoryBlock& b : m.dos().dos_memory().blocks()) {
            if (b.owner == m.dos().psp_segment() && !owned(found_, b.segment)) {
                m.dos().dos_memory().release(b.segment);
            }
        }
        check(found_);
        for (const host::MemoryBlock& b : found_.blocks) {
            if (b.owner == 0) {
                std::memset(m.memory().at(uint32_t{b.segment} * 16), 0, size_t{b.paras} * 16);
            }
        }
        current_.reset();
    }

    // Ends the process as a crash, with `what` and the model's errors.
    [[noreturn]] void fail(const char* what) const {
        std::fprintf(stderr, "%s\n", what);
        for (const std::string& e : machine_->errors()) {
            std::fprintf(stderr, "%s\n", e.c_str());
        }
        std::abort();
    }

protected:
    static bool owned(const host::Machine::State& s, uint16_t segment) {
        for (const host::MemoryBlock& b : s.blocks) {
            if (b.segment == segment && b.owner != 0) {
                return true;
            }
        }
        return false;
    }
    void check(const host::Machine::State& expected) const {
        const host::Machine::State now = machine_->snapshot();
        if (!(now == expected)) {
            std::fprintf(stderr, "%s\n", machine_->describe_difference(expected, now).c_str());
            fail("the machine is not as it was");
        }
        if (!machine_->errors().empty() || machine_->dos().files().open_count() != 0) {
            fail("a port or service error, or a file left open");
        }
    }

    std::unique_ptr<host::Machine> machine_;
    host::Machine::State found_;
    std::unique_ptr<host::CurrentMachine> current_;
};

// A reused machine with the beeper engine started on it, music_init(buffer_size).
class StartedEngine : public Reused {
public:
    StartedEngine(host::MachineKind kind, int16_t buffer_size) : Reused(kind) {
        begin();
        if (music_init(buffer_size) != RESULT_OK) {
            fail("no engine");
        }
        std::memcpy(&engine_, const_cast<const MusicEngine*>(&music_engine), sizeof engine_);
        arena_ = music_arena;
        rtc_skip_ = rtc_skip;
        rtc_rate_ = music_saved_rtc_rate;
        flags_ = sys_machine_flags;
        // The arena's two ends in use (the buffers at its low end); the free
        // space between them is cleared after each input like free DOS memory.
        low_ = copy(arena_.base, arena_.low);
        high_ = copy(arena_.top, arena_.end);
        started_ = machine_->snapshot();
        current_.reset();
    }

    // The machine, current until end(), and the engine as music_init left it.
    host::Machine& begin_input() {
        begin();
        std::memcpy(const_cast<MusicEngine*>(&music_engine), &engine_, sizeof engine_);
        music_arena = arena_;
        rtc_skip = rtc_skip_;
        music_saved_rtc_rate = rtc_rate_;
        sys_machine_flags = flags_;
        std::copy(low_.begin(), low_.end(), machine_->memory().at(uint32_t{arena_.base} * 16));
        std::copy(high_.begin(), high_.end(), machine_->memory().at(uint32_t{arena_.top} * 16));
        sys_beeper_setup(music_beep_divisor());
        return *machine_;
    }

    // After the songs and effects are stopped: the arena as music_init left
    // it, the machine as it was.
    void end_input() {
        if (music_arena.top != arena_.top || music_arena.low != arena_.low ||
            music_arena.first_free != arena_.first_free) {
            fail("the arena is not as it was");
        }
        check(started_);
        std::memset(machine_->memory().at(uint32_t{arena_.low} * 16), 0,
                    size_t{static_cast<uint16_t>(arena_.top - arena_.low)} * 16);
        current_.reset();
    }

private:
    // The model's memory from paragraph `from` up to `to`.
    std::vector<uint8_t> copy(uint16_t from, uint16_t to) const {
        const uint8_t* at = machine_->memory().at(uint32_t{from} * 16);
        return std::vector<uint8_t>(at, at + size_t{static_cast<uint16_t>(to - from)} * 16);
    }

    MusicEngine engine_{};
    Arena arena_;
    uint16_t rtc_skip_ = 0;
    uint8_t rtc_rate_ = 0;
    uint16_t flags_ = 0;
    std::vector<uint8_t> low_, high_;
    host::Machine::State started_;
};

}  // namespace fuzz
