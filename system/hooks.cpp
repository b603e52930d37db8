// Taking hardware interrupts over and giving them back: the vector swap
// through DOS, and the PC-9801 bus mouse's own timer interrupt, kept masked
// while the program reads the mouse itself.
#include "system/sysops.h"

MouseIrqState sys_mouse_irq;

SysFar sys_vector_get(uint8_t number) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = (uint16_t)(0x3500 | number);  // get vector: ES:BX
    plat_int(VEC_DOS, &r);
    SysFar handler;
    handler.off = r.bx;
    handler.seg = r.es;
    return handler;
}

void sys_vector_set(uint8_t number, SysFar handler) {
    SysRegs r;
    sys_regs_clear(&r);
    r.ax = (uint16_t)(0x2500 | number);  // set vector: DS:DX
    r.ds = handler.seg;
    r.dx = handler.off;
    plat_int(VEC_DOS, &r);
}

SysFar sys_vector_swap(uint8_t number, SysFar handler) {
    SysFar previous = sys_vector_get(number);
    sys_vector_set(number, handler);
    return previous;
}

void sys_mouse_irq_disable(void) {
    plat_outb(PC98_MOUSE_CONTROL, PC98_MOUSE_INT_OFF);  // the interface raises nothing
    uint8_t mask = plat_inb(PC98_PIC_SLAVE_MASK);
    plat_outb(PC98_PIC_SLAVE_MASK, (uint8_t)(mask | PC98_SLAVE_MOUSE_BIT));  // line masked
}

void sys_mouse_irq_enable(void) {
    plat_cli();
    plat_outb(PC98_MOUSE_CONTROL, PC98_MOUSE_INT_ON);  // the interface may interrupt
    uint8_t mask = plat_inb(PC98_PIC_SLAVE_MASK);
    plat_outb(PC98_PIC_SLAVE_MASK, (uint8_t)(mask & ~PC98_SLAVE_MOUSE_BIT));  // line open
    plat_sti();
}

void sys_mouse_irq_take(void) {
    if (sys_is_dosv()) {
        return;  // a PC-9801 interrupt: a PC/AT has no such line
    }
    plat_cli();
    sys_mouse_irq.saved_slave_mask = plat_inb(PC98_PIC_SLAVE_MASK);
    sys_mouse_irq_disable();
    plat_sti();
    plat_outb(PC98_MOUSE_CONTROL, PC98_MOUSE_MODE);  // mode 0; port C outputs cleared
    plat_outb(PC98_MOUSE_RATE, 0);                   // the timer's rate: 120 Hz
    sys_mouse_irq.saved_mouse_vector =
        sys_vector_swap(VEC_PC98_MOUSE, sys_routine_of(SYS_ROUTINE_MOUSE_TIMER, sys_mouse_irq_isr));
}

void sys_mouse_irq_release(void) {
    if (sys_is_dosv()) {
        return;
    }
    uint16_t saved = plat_irq_save();
    plat_outb(PC98_MOUSE_RATE, 0);  // the timer's rate: 120 Hz
    sys_vector_set(VEC_PC98_MOUSE, sys_mouse_irq.saved_mouse_vector);
    if ((sys_mouse_irq.saved_slave_mask & PC98_SLAVE_MOUSE_BIT) == 0) {
        sys_mouse_irq_enable();  // it was open before: open it again
    }
    plat_outb(PC98_MOUSE_CONTROL, PC98_MOUSE_MODE);  // mode 0 again; port C outputs cleared
    plat_irq_restore(saved);
}

void sys_mouse_irq_isr(void) {
    plat_outb(PC98_PIC_SLAVE_CMD, PIC_EOI);       // the slave's end of interrupt
    plat_outb(PC98_PIC_SLAVE_CMD, PIC_READ_ISR);  // its in-service register next read
    if (plat_inb(PC98_PIC_SLAVE_CMD) == 0) {
        plat_outb(PC98_PIC_MASTER_CMD, PIC_EOI);  // no other slave line in service
    }
}
