// The PC-9801 display's vertical sync, as the program sees it: 56.4 frames
// a second on the 400-line display, counted from the machine's start, and an
// interrupt on master line 2 at the next frame after any write to port 64h
// (one interrupt per write: the CRT's handler re-arms it every frame).
#pragma once

#include <cstdint>

#include "system/host/chip_host.h"

namespace host {

class VerticalSync {
public:
    // The frame clock: 564 frames in 10 seconds.
    static constexpr ChipClock kFrames{564, 10};

    // The machine's side: a timer, and the interrupt line
    void bind(ChipHost host);
    // Port 64h: any write arms the interrupt of the next frame.
    void port_write(unsigned, uint8_t) { armed_ = true; }

    // The CRT BIOS's own handling leaves the interrupt unarmed.
    void disarm() { armed_ = false; }
    bool armed() const { return armed_; }
    uint64_t frames() const { return frames_; }

private:
    static void frame_due(void* vsync);

    ChipHost host_;
    ChipTimer timer_;
    uint64_t frames_ = 0;  // frames so far
    bool armed_ = false;
};

}  // namespace host
