// The playback timer's hardware: 8253 counter 0 on master line 0 of the
// PC-9801, the real-time clock's periodic interrupt on slave line 0 of the
// PC/AT.
#include "system/platform.h"

static bool is_dosv(void) {
    return (sys_machine_flags & MACHINE_DOSV) != 0;
}

uint8_t sys_timer_mask_get(void) {
    return sys_inb(is_dosv() ? (uint16_t)AT_PIC_SLAVE_MASK : (uint16_t)PC98_PIC_MASTER_MASK);
}

void sys_timer_mask_set(uint8_t mask) {
    sys_outb(is_dosv() ? (uint16_t)AT_PIC_SLAVE_MASK : (uint16_t)PC98_PIC_MASTER_MASK, mask);
}

void sys_pit0_setup(uint16_t count) {
    sys_outb(PC98_PIT_CONTROL_LOW, PC98_PIT0_MODE);  // counter 0, square wave
    sys_pit0_reload(count);
}

void sys_pit0_reload(uint16_t count) {
    sys_outb(PC98_PIT_COUNTER0, (uint8_t)(count & 0xFF));  // low byte
    sys_outb(PC98_PIT_COUNTER0, (uint8_t)(count >> 8));    // high byte
}

void sys_rtc_modify(uint8_t reg, uint8_t kept, uint8_t added) {
    sys_outb(AT_RTC_INDEX, reg);
    uint8_t v = sys_inb(AT_RTC_DATA);
    sys_outb(AT_RTC_INDEX, reg);
    sys_outb(AT_RTC_DATA, (uint8_t)((v & kept) | added));
}

uint8_t sys_rtc_read(uint8_t reg) {
    sys_outb(AT_RTC_INDEX, reg);
    return sys_inb(AT_RTC_DATA);
}

uint8_t sys_rtc_read_flags(void) {
    sys_outb(AT_RTC_INDEX, RTC_REG_C);
    return sys_inb(AT_RTC_DATA);
}

void sys_timer_ack(void) {
    if (is_dosv()) {
        sys_outb(AT_PIC_SLAVE_CMD, PIC_EOI);  // slave first, then master
        sys_outb(AT_PIC_MASTER_CMD, PIC_EOI);
        sys_rtc_read_flags();
        sys_rtc_read_flags();
    } else {
        sys_outb(PC98_PIC_MASTER_CMD, PIC_EOI);
    }
}
