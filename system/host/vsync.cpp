// The vertical sync: a frame at each count of the frame clock, and the
// interrupt of the first frame after the re-arm.
#include "system/host/vsync.h"

namespace host {

void VerticalSync::bind(ChipHost host) {
    host_ = host;
    timer_ = host.add_timer(&VerticalSync::frame_due, this);
    timer_.set(kFrames, frames_ + 1);
}

void VerticalSync::frame_due(void* vsync) {
    auto* v = static_cast<VerticalSync*>(vsync);
    ++v->frames_;
    v->timer_.set(kFrames, v->frames_ + 1);
    if (v->armed_) {
        v->armed_ = false;  // one interrupt per re-arm
        v->host_.raise_irq();
    }
}

}  // namespace host
