// The PC/AT's mouse and its driver, as a resident program on interrupt 33h.
// The mouse (PS/2) raises interrupt request 12 (slave line 4, vector 74h)
// whenever it has moved or a button has changed; the driver's handler there
// takes the motion, moves its pointer and calls the program's event handler
// (a far call, returning with RETF) when the event is in the program's call
// mask, then ends the interrupt at both controllers.
//
// The pointer is in the driver's virtual screen of the 80 x 25 text mode:
// 640 x 200, positions reported in multiples of 8 (one text cell), kept
// exact inside. Motion is in mickeys; the mickey ratio (function 0Fh) is
// mickeys per 8 pixels, 8 across and 16 down after a reset. The pointer
// moves twice as far when the mouse moves faster than the double-speed
// threshold (function 13h, 64 mickeys a second after a reset): the driver
// measures the speed of each packet it takes over its own interval, the
// time since it took the one before (at least the mouse's 10 ms between
// reports), on the faster axis. The motion counters and the running totals
// stay the mouse's own mickeys. The sensitivity (1Ah/1Bh, 50 after a reset)
// is kept and reported. The event handler gets AX the condition mask (bit 0
// motion, 1/2 left pressed and released, 3/4 right pressed and released),
// BX the buttons (bit 0 left, bit 1 right), CX/DX the pointer and SI/DI the
// running mickey totals.
//
// Functions: 00h reset, 03h position and buttons, 04h set the position,
// 07h/08h the horizontal/vertical range, 0Bh the motion counters, 0Ch the
// event handler, 0Fh the mickey ratio, 13h the double-speed threshold, 14h
// swap the event handler, 15h/16h/17h the state's size, save and restore
// (the pointer, ranges, ratios, sensitivity, threshold, handler and mask;
// not answered by a driver configured without them, as before version 6 of
// Microsoft's), 1Ah/1Bh set and get the sensitivity and the threshold.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "system/host/chip_host.h"
#include "system/platform.h"

namespace host {

class Machine;

class MouseDriver {
public:
    // The driver's resident code: the interrupt 33h entry at offset 0 (a
    // jump, not an IRET, so a program sees a driver there), the mouse's
    // interrupt handler at kIrqEntry.
    static constexpr uint16_t kSegment = 0x0680;
    static constexpr uint16_t kIrqEntry = 0x0010;
    static constexpr uint8_t kIrqVector = 0x74;

    static constexpr uint16_t kMotion = 0x01;
    static constexpr uint16_t kLeftDown = 0x02;
    static constexpr uint16_t kLeftUp = 0x04;
    static constexpr uint16_t kRightDown = 0x08;
    static constexpr uint16_t kRightUp = 0x10;

    // Mickeys a second above which the pointer's motion doubles, after a reset.
    static constexpr int kThreshold = 64;
    static constexpr int kSensitivity = 50;

    explicit MouseDriver(Machine& machine) : m_(machine) {}
    MouseDriver(const MouseDriver&) = delete;
    MouseDriver& operator=(const MouseDriver&) = delete;

    // Makes the driver resident: vectors 33h and 74h, the mouse on `irq`;
    // with `saves_state`, it answers functions 15h to 17h.
    void install(IrqLine irq, bool saves_state = true);
    bool installed() const { return installed_; }

    // The mouse: motion in mickeys (right and down positive), the
    // buttons as held. The mouse sends a packet for each change of the
    // buttons, motion joining the last packet not yet taken; each packet is
    // one interrupt.
    void move(int dx, int dy);
    void set_buttons(bool left, bool right);

    // The driver's state
    SysFar handler() const { return handler_; }
    uint16_t call_mask() const { return mask_; }
    // The exact pointer (not rounded to the text cell).
    int x() const { return across_.pos; }
    int y() const { return down_.pos; }
    // Event handler calls so far.
    uint64_t calls() const { return calls_; }
    // The user's settings as function 16h saves them, in words: each axis's
    // pointer, range, ratio and sensitivity, the threshold, the handler and
    // its mask.
    std::vector<uint16_t> state() const;

private:
    // One axis of the pointer.
    struct Axis {
        int pos = 0;
        int min = 0;
        int max = 0;
        int ratio = 8;  // mickeys per 8 pixels
        int sensitivity = kSensitivity;
        int rest = 0;          // motion not yet a whole pixel, in mickeys * 8
        uint16_t total = 0;    // running mickey total (SI or DI)
        uint16_t counter = 0;  // mickeys since function 0Bh last read them
        void reset(int size, int mickeys_per_8);
        void set_range(int lo, int hi);
        void set(int p);
        // The pointer moved by `mickeys`, doubled when `fast`.
        void motion(int mickeys, bool fast);
        // The position as reported: the text cell's first pixel.
        uint16_t reported() const { return static_cast<uint16_t>(pos & ~7); }
    };
    struct Packet {
        int dx, dy;
        bool left, right;
    };

    void service(SysRegs& r);
    void reset();
    bool fast(const Packet& p);
    void restore(const std::vector<uint16_t>& words);
    void interrupt();
    uint16_t buttons() const {
        return static_cast<uint16_t>((took_left_ ? 1 : 0) | (took_right_ ? 2 : 0));
    }

    Machine& m_;
    bool installed_ = false;
    IrqLine irq_;
    // The mouse: its packets not yet taken, and the buttons as held.
    std::deque<Packet> packets_;
    bool left_ = false, right_ = false;
    // The driver: the pointer, and the buttons as last taken.
    Axis across_, down_;
    bool took_left_ = false, took_right_ = false;
    SysFar handler_{0, 0};
    uint16_t mask_ = 0;
    int threshold_ = kThreshold;
    bool saves_state_ = true;
    // When the driver took the last packet with motion, in machine time.
    uint64_t last_take_ = 0;
    uint64_t calls_ = 0;
};

}  // namespace host
