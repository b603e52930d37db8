// A performance packed small for a link: the events of an input trace (the
// page's record, or any trace) as the ticks of the machine's tone clock they
// happen at, in a compact binary form that the page then deflates and writes
// in URL-safe base64. Unpacked, it is a trace again that schedules every
// event at the same tick, so the replay is the same session.
//
// The packing, byte by byte: a version byte (1); the number of events; each
// event's ticks after the one before it (0 for the same tick, else one more
// than its zigzagged difference from the last such time that was not 0, so
// that events a frame apart take a byte each); each event's kind (move,
// buttons -, L, R, LR, key); the keys' bytes; the moves' DX, each less what
// the two before it foretell (twice the last less the one before: a motion
// that speeds up or slows down evenly costs nothing); then their DY likewise.
// Numbers are unsigned LEB128, the differences zigzagged first (0, -1, 1, -2
// as 0, 1, 2, 3). Each column apart, motion held and frames at a steady rate
// come out as runs that deflate shrinks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "front/input/trace.h"

namespace front::web {

// The events at ticks of a clock of `hz`, packed.
std::string pack_events(const std::vector<TraceEvent>& events, uint32_t hz);

// The events of `packed` (times in nanoseconds that a clock of `hz` takes
// back to the ticks packed). False when the bytes are no packing.
bool unpack_events(std::string_view packed, uint32_t hz, std::vector<TraceEvent>& events);

// The events as a trace's text, a line each, after `heading` (comment lines).
std::string trace_text(const std::vector<TraceEvent>& events, uint32_t hz,
                       std::string_view heading);

}  // namespace front::web
