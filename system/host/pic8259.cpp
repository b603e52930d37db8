// The 8259: ICW1 and its initialisation words, OCW2 and OCW3.
#include "system/host/pic8259.h"

namespace host {

void Pic8259::write_other_command(uint8_t value) {
    if ((value & PIC_ICW1) != 0) {
        // ICW1: a new initialisation. Masks, requests and what is in
        // service start afresh, a command-port read gives the requests, and
        // a line held high must fall and rise again to request. ICW2 comes
        // next on the data port, then ICW3 in a cascade, then ICW4 when
        // ICW1 asks for it.
        irr_ = isr_ = imr_ = 0;
        read_isr_ = false;
        init_words_ = static_cast<uint8_t>(1 + ((value & PIC_ICW1_SINGLE) == 0 ? 1 : 0) +
                                           ((value & PIC_ICW1_IC4) != 0 ? 1 : 0));
        return;
    }
    if ((value & PIC_OCW_KIND) == PIC_OCW3) {
        if ((value & PIC_OCW3_READ) != 0) {
            read_isr_ = (value & PIC_OCW3_ISR) != 0;
        }
        return;
    }
    // OCW2
    switch (value & PIC_OCW2_OP) {
        case PIC_EOI:  // non-specific end of interrupt: the highest in service
            isr_ = static_cast<uint8_t>(isr_ & (isr_ - 1));
            return;
        case PIC_SPECIFIC_EOI:
            isr_ = static_cast<uint8_t>(isr_ & ~(1u << (value & PIC_OCW2_LINE)));
            return;
        default:
            return;  // the rotations: not modelled
    }
}

// ICW2 (the vectors' base), ICW3 (the cascade) and ICW4 (the processor
// mode): taken in turn and not kept, since the machine's wiring fixes the
// vectors and the cascade; the next data-port write is a mask again.
void Pic8259::init_word() {
    init_words_ = static_cast<uint8_t>(init_words_ - 1);
}

}  // namespace host
