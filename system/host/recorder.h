// What a run did, kept for the tests that read it: the port accesses, the
// program's beeper settings, the hardware interrupts delivered, the console's
// and standard output's bytes, and the FM driver's calls. A machine keeps
// none of it until a recorder is attached (Machine::attach_recorder); the
// Linux program, the web page and the benchmarks attach none, so that a run's
// memory stays flat however long it lasts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/platform.h"

namespace host {

struct Recorder {
    struct PortAccess {
        bool write;
        uint16_t port;
        uint8_t value;
        bool operator==(const PortAccess&) const = default;
    };
    // One step of a traced sequence: a port access, or a vector set, with the
    // interrupt flag as it stood; for a vector, `where` is its number and
    // `value` the address set (segment high, offset low).
    struct Step {
        enum Kind : uint8_t { kIn, kOut, kVector };
        Kind kind;
        uint16_t where;
        uint32_t value;
        bool interrupts;
        bool operator==(const Step&) const = default;
    };
    // A change of the program's beeper setting: a divisor loaded or the gate
    // changed, when either differs from before.
    struct BeeperEvent {
        uint64_t time;
        uint16_t divisor;
        bool gate;
        bool operator==(const BeeperEvent&) const = default;
    };
    struct Delivery {
        uint64_t time;
        uint8_t vector;
    };
    // A call the FM driver answered.
    struct FmCall {
        uint64_t time;
        uint8_t function;  // AH
        SysRegs in;
    };

    // Every port access, while the board traces them (Board::trace_ports).
    std::vector<PortAccess> ports;
    // The same accesses and every vector set among them, in order, each with
    // the interrupt flag.
    std::vector<Step> steps;
    std::vector<BeeperEvent> beeper_events;
    std::vector<Delivery> deliveries;
    std::string console;
    std::string standard_output;
    std::vector<FmCall> fm_calls;

    // Writes at one instant make one event: the setting they leave.
    void beeper_setting(const BeeperEvent& e) {
        if (!beeper_events.empty() && beeper_events.back().time == e.time) {
            beeper_events.pop_back();
        }
        if (beeper_events.empty() || beeper_events.back().divisor != e.divisor ||
            beeper_events.back().gate != e.gate) {
            beeper_events.push_back(e);
        }
    }
};

}  // namespace host
