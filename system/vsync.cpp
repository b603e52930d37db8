// The frame tick service: counts frames and calls a tick hook on every
// frame. On the PC-9801 the frames are the display's, on vector 0Ah (master
// line 2); a wrapper on the CRT BIOS entry (vector 18h) re-arms the
// interrupt after every CRT BIOS call made while the service runs. A PC/AT
// has no such interrupt: there 8253 counter 0, the BIOS's timer on vector
// 08h (master line 0), runs at the same rate, and the BIOS's own handler is
// still called at its own average rate, so that the time of day stays right.
#include "system/sysops.h"

VsyncState sys_vsync;

// 1,193,180 Hz / 21156 = 56.399 ticks a second, the PC-9801 display's rate.
static const uint16_t FRAME_DIVISOR = 21156;
// The BIOS's count, 65536: 18.2 ticks a second.
static const uint32_t BIOS_PERIOD = 0x10000;

// DOS/V: vector 08h taken, then counter 0 at the frame rate. The BIOS's
// period running at the start is counted as half gone (its phase is not
// known), and one more than half gone at the end counts as a whole tick, so
// the time of day is out by less than a tick after the run.
static void frame_timer_start(void) {
    sys_vsync.bios_sum = BIOS_PERIOD / 2;
    sys_vsync.saved_timer_vector =
        sys_vector_swap(VEC_AT_TIMER, sys_routine_of(SYS_ROUTINE_FRAME_TIMER, sys_frame_timer_isr));
    uint16_t saved = plat_irq_save();
    plat_outb(AT_PIT_CONTROL, AT_PIT0_MODE);                             // counter 0, square wave
    plat_outb(AT_PIT_COUNTER0, (uint8_t)(FRAME_DIVISOR & 0xFF));         // the divisor's low byte
    plat_outb(AT_PIT_COUNTER0, (uint8_t)((FRAME_DIVISOR >> 8) & 0xFF));  // its high byte
    plat_irq_restore(saved);
    sys_vsync.timer_running = true;
}

// DOS/V: counter 0 back at the BIOS's rate, then vector 08h as found.
static void frame_timer_end(void) {
    uint16_t saved = plat_irq_save();
    plat_outb(AT_PIT_CONTROL, AT_PIT0_MODE);  // counter 0, square wave
    plat_outb(AT_PIT_COUNTER0, 0);            // count 0 (65536): low byte
    plat_outb(AT_PIT_COUNTER0, 0);            // high byte
    if (sys_vsync.bios_sum >= BIOS_PERIOD / 2) {
        // The BIOS's handler counts the tick, and ends an interrupt that
        // is not in service, which the controller ignores.
        sys_vsync.bios_sum = 0;
        plat_call_interrupt(sys_vsync.saved_timer_vector);
    }
    plat_irq_restore(saved);
    sys_vector_set(VEC_AT_TIMER, sys_vsync.saved_timer_vector);
    sys_vsync.timer_running = false;
}

void sys_vsync_start(void) {
    sys_vsync.tick_counter_a = 0;
    sys_vsync.tick_counter_b = 0;
    if (sys_is_dosv()) {
        if (!sys_vsync.timer_running) {
            frame_timer_start();
        }
        return;
    }
    if (sys_vsync.line_restore_mask != 0) {
        return;  // running already
    }
    sys_vsync.saved_vsync_vector =
        sys_vector_swap(VEC_PC98_VSYNC, sys_routine_of(SYS_ROUTINE_VSYNC, sys_vsync_isr));
    uint16_t saved = plat_irq_save();
    uint8_t mask = plat_inb(PC98_PIC_MASTER_MASK);
    plat_outb(PC98_PIC_MASTER_MASK, (uint8_t)(mask & ~PC98_VSYNC_LINE_BIT));  // line 2 open
    plat_irq_restore(saved);
    sys_vsync.line_restore_mask = (uint16_t)(mask | (uint8_t)~PC98_VSYNC_LINE_BIT);
    plat_saved_crtbios_vector = sys_vector_swap(VEC_PC98_CRTBIOS, sys_routine(SYS_ROUTINE_CRTBIOS));
    plat_outb(PC98_VSYNC_REARM, 0);  // the next vertical sync interrupts
}

void sys_vsync_end(void) {
    if (sys_is_dosv()) {
        if (sys_vsync.timer_running) {
            frame_timer_end();
        }
        return;
    }
    if (sys_vsync.line_restore_mask == 0) {
        return;
    }
    sys_vector_swap(VEC_PC98_CRTBIOS, plat_saved_crtbios_vector);
    uint16_t saved = plat_irq_save();
    uint8_t mask = plat_inb(PC98_PIC_MASTER_MASK);
    plat_outb(PC98_PIC_MASTER_MASK, (uint8_t)(mask | PC98_VSYNC_LINE_BIT));  // line 2 masked
    plat_irq_restore(saved);
    sys_vector_swap(VEC_PC98_VSYNC, sys_vsync.saved_vsync_vector);
    saved = plat_irq_save();
    mask = plat_inb(PC98_PIC_MASTER_MASK);
    // Line 2 open again only if it was open before the start.
    plat_outb(PC98_PIC_MASTER_MASK, (uint8_t)(mask & sys_vsync.line_restore_mask));
    plat_irq_restore(saved);
    plat_outb(PC98_VSYNC_REARM, 0);  // the next vertical sync armed
    sys_vsync.line_restore_mask = 0;
}

// One frame: both counters, then the hook.
static void count_tick(void) {
    sys_vsync.tick_counter_a = (uint16_t)(sys_vsync.tick_counter_a + 1);
    sys_vsync.tick_counter_b = (uint16_t)(sys_vsync.tick_counter_b + 1);
    if (sys_vsync.tick_hook != nullptr) {
        sys_vsync.tick_hook();
        plat_cli();  // in case the hook enabled interrupts
    }
}

void sys_vsync_isr(void) {
    count_tick();
    plat_outb(PC98_PIC_MASTER_CMD, PIC_EOI);  // line 2's end of interrupt
    plat_outb(PC98_VSYNC_REARM, 0);           // after the end of interrupt
}

void sys_frame_timer_isr(void) {
    count_tick();
    uint32_t sum = sys_vsync.bios_sum + FRAME_DIVISOR;
    if (sum >= BIOS_PERIOD) {
        // A whole BIOS period has run: its handler counts its tick and
        // ends the interrupt itself.
        sys_vsync.bios_sum = sum - BIOS_PERIOD;
        plat_call_interrupt(sys_vsync.saved_timer_vector);
    } else {
        sys_vsync.bios_sum = sum;
        plat_outb(AT_PIC_MASTER_CMD, PIC_EOI);  // line 0's end of interrupt
    }
}
