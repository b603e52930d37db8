// The PC/AT's mouse and its driver: the mouse's packets, the driver's
// interrupt handler on vector 74h and its functions on interrupt 33h.
#include "system/host/mouse_driver.h"

#include <algorithm>
#include <cstdlib>

#include "system/host/machine.h"

namespace host {

namespace {

constexpr uint8_t kVector = VEC_AT_MOUSE_DRIVER;

// The 80 x 25 text mode's virtual screen.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 200;
// Mickeys per 8 pixels after a reset.
constexpr int kRatioAcross = 8;
constexpr int kRatioDown = 16;
// The mouse reports at most 100 times a second.
constexpr int kReportsPerSecond = 100;
// Words of the state that function 16h saves.
constexpr uint16_t kStateWords = 17;

// A register as the driver reads a coordinate: signed.
int coordinate(uint16_t v) {
    return static_cast<int16_t>(v);
}

}  // namespace

// The pointer's axes

void MouseDriver::Axis::reset(int size, int mickeys_per_8) {
    min = 0;
    max = size - 1;
    pos = size / 2;
    ratio = mickeys_per_8;
    sensitivity = kSensitivity;
    rest = 0;
    counter = 0;
}

void MouseDriver::Axis::set_range(int lo, int hi) {
    min = std::min(lo, hi);
    max = std::max(lo, hi);
    pos = std::clamp(pos, min, max);
}

void MouseDriver::Axis::set(int p) {
    pos = std::clamp(p, min, max);
    rest = 0;
}

// Whole pixels of the motion move the pointer (within the range); the
// fraction waits for the next motion.
void MouseDriver::Axis::motion(int mickeys, bool fast) {
    total = static_cast<uint16_t>(total + mickeys);
    counter = static_cast<uint16_t>(counter + mickeys);
    rest += mickeys * 8 * (fast ? 2 : 1);
    int pixels = rest / ratio;
    if (rest % ratio != 0 && rest < 0) {
        --pixels;  // rounded down, so the rest is never negative
    }
    rest -= pixels * ratio;
    pos = std::clamp(pos + pixels, min, max);
}

// Resident

void MouseDriver::install(IrqLine irq, bool saves_state) {
    irq_ = irq;
    installed_ = true;
    saves_state_ = saves_state;
    SysFar entry{0x0000, kSegment};
    SysFar irq_entry{kIrqEntry, kSegment};
    m_.cpu().bind_routine(entry, [this](SysRegs& r) { service(r); });
    m_.cpu().bind_routine(irq_entry, [this](SysRegs&) { interrupt(); });
    // The entry jumps to the driver's code, as a resident driver's does.
    m_.memory().pokeb(kSegment, 0, 0xEB);
    m_.memory().pokeb(kSegment, 1, kIrqEntry - 2);
    m_.cpu().set_vector(kVector, entry);
    m_.cpu().set_vector(kIrqVector, irq_entry);
    reset();
}

void MouseDriver::reset() {
    across_.reset(kScreenWidth, kRatioAcross);
    down_.reset(kScreenHeight, kRatioDown);
    mask_ = 0;
    threshold_ = kThreshold;
}

// The packet's speed on its faster axis, in mickeys a second over the time
// since the last packet with motion, above the threshold.
bool MouseDriver::fast(const Packet& p) {
    uint64_t now = m_.now();
    uint64_t hz = m_.tone_clock_hz();
    uint64_t interval = std::max<uint64_t>(now - last_take_, hz / kReportsPerSecond);
    last_take_ = now;
    uint64_t mickeys = static_cast<uint64_t>(std::max(std::abs(p.dx), std::abs(p.dy)));
    return mickeys * hz > static_cast<uint64_t>(threshold_) * interval;
}

std::vector<uint16_t> MouseDriver::state() const {
    std::vector<uint16_t> words;
    for (const Axis* a : {&across_, &down_}) {
        for (int v : {a->pos, a->min, a->max, a->ratio, a->rest, a->sensitivity}) {
            words.push_back(static_cast<uint16_t>(v));
        }
    }
    words.insert(words.end(), {static_cast<uint16_t>(threshold_), handler_.off, handler_.seg, mask_,
                               static_cast<uint16_t>(kStateWords)});
    return words;
}

void MouseDriver::restore(const std::vector<uint16_t>& w) {
    if (w.size() != kStateWords || w.back() != kStateWords) {
        m_.error("int 33h AX=0017h: no state saved by function 16h there");
        return;
    }
    size_t i = 0;
    for (Axis* a : {&across_, &down_}) {
        for (int* v : {&a->pos, &a->min, &a->max, &a->ratio, &a->rest, &a->sensitivity}) {
            *v = coordinate(w[i++]);
        }
    }
    threshold_ = w[i++];
    handler_.off = w[i++];
    handler_.seg = w[i++];
    mask_ = w[i++];
}

// The mouse

void MouseDriver::move(int dx, int dy) {
    if (!installed_ || (dx == 0 && dy == 0)) {
        return;
    }
    if (!packets_.empty()) {
        packets_.back().dx += dx;
        packets_.back().dy += dy;
        return;  // its interrupt is on the way
    }
    packets_.push_back(Packet{dx, dy, left_, right_});
    irq_.raise();
}

void MouseDriver::set_buttons(bool left, bool right) {
    if (!installed_ || (left == left_ && right == right_)) {
        return;
    }
    left_ = left;
    right_ = right;
    packets_.push_back(Packet{0, 0, left, right});
    irq_.raise();
}

// The mouse's interrupt: one packet taken, the event handler called when
// its mask has the event, the next packet's interrupt raised, the
// interrupt ended at the slave and then the master.
void MouseDriver::interrupt() {
    if (!packets_.empty()) {
        Packet p = packets_.front();
        packets_.pop_front();
        uint16_t condition = 0;
        if (p.dx != 0 || p.dy != 0) {
            condition |= kMotion;
            bool doubled = fast(p);
            across_.motion(p.dx, doubled);
            down_.motion(p.dy, doubled);
        }
        if (p.left != took_left_) {
            condition |= p.left ? kLeftDown : kLeftUp;
        }
        if (p.right != took_right_) {
            condition |= p.right ? kRightDown : kRightUp;
        }
        took_left_ = p.left;
        took_right_ = p.right;
        if ((condition & mask_) != 0 && (handler_.seg != 0 || handler_.off != 0)) {
            SysRegs r{};
            r.ax = condition;
            r.bx = buttons();
            r.cx = across_.reported();
            r.dx = down_.reported();
            r.si = across_.total;
            r.di = down_.total;
            r.ds = r.es = kSegment;
            r.flags = 0x0002;
            ++calls_;
            m_.cpu().call_far(handler_, r);
        }
        if (!packets_.empty()) {
            irq_.raise();
        }
    }
    m_.board().slave_pic().write_command(PIC_EOI);
    m_.board().master_pic().write_command(PIC_EOI);
}

// Interrupt 33h

void MouseDriver::service(SysRegs& r) {
    switch (r.ax) {
        case 0x00:  // reset: AX = FFFFh, a driver with two buttons
            reset();
            r.ax = 0xFFFF;
            r.bx = 2;
            return;
        case 0x03:  // the buttons and the pointer
            r.bx = buttons();
            r.cx = across_.reported();
            r.dx = down_.reported();
            return;
        case 0x04:  // the pointer to CX, DX
            across_.set(coordinate(r.cx));
            down_.set(coordinate(r.dx));
            return;
        case 0x07:  // the horizontal range CX..DX
            across_.set_range(coordinate(r.cx), coordinate(r.dx));
            return;
        case 0x08:  // the vertical range CX..DX
            down_.set_range(coordinate(r.cx), coordinate(r.dx));
            return;
        case 0x0B:  // the motion counters since the last call, in mickeys
            r.cx = across_.counter;
            r.dx = down_.counter;
            across_.counter = down_.counter = 0;
            return;
        case 0x0C:  // the event handler ES:DX for the events of mask CX
            mask_ = r.cx;
            handler_ = SysFar{r.dx, r.es};
            return;
        case 0x0F:  // mickeys per 8 pixels: CX across, DX down
            across_.ratio = std::max(1, coordinate(r.cx));
            down_.ratio = std::max(1, coordinate(r.dx));
            return;
        case 0x13:  // the double-speed threshold: DX mickeys a second
            threshold_ = r.dx;
            return;
        case 0x14: {  // swap event handlers: the new one in, the old one back
            SysFar old = handler_;
            uint16_t old_mask = mask_;
            mask_ = r.cx;
            handler_ = SysFar{r.dx, r.es};
            r.cx = old_mask;
            r.dx = old.off;
            r.es = old.seg;
            return;
        }
        case 0x15:  // the state's size in BX
            if (saves_state_) {
                r.bx = kStateWords * 2;
            }
            return;
        case 0x16:  // the state to ES:DX
            if (saves_state_) {
                std::vector<uint16_t> words = state();
                for (size_t i = 0; i < words.size(); ++i) {
                    m_.memory().pokew(r.es, static_cast<uint16_t>(r.dx + 2 * i), words[i]);
                }
            }
            return;
        case 0x17:  // the state from ES:DX
            if (saves_state_) {
                std::vector<uint16_t> words(kStateWords);
                for (size_t i = 0; i < words.size(); ++i) {
                    words[i] = m_.memory().peekw(r.es, static_cast<uint16_t>(r.dx + 2 * i));
                }
                restore(words);
            }
            return;
        case 0x1A:  // the sensitivity: BX across, CX down, DX the threshold
            across_.sensitivity = r.bx;
            down_.sensitivity = r.cx;
            threshold_ = r.dx;
            return;
        case 0x1B:  // the sensitivity and the threshold, as 1Ah takes them
            r.bx = static_cast<uint16_t>(across_.sensitivity);
            r.cx = static_cast<uint16_t>(down_.sensitivity);
            r.dx = static_cast<uint16_t>(threshold_);
            return;
        default:
            m_.error("int 33h AX=" + hex(r.ax, 4) + "h: mouse function not modelled");
    }
}

}  // namespace host
