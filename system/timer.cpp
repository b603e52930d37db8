// The playback timer's hardware: 8253 counter 0 on master line 0 of the
// PC-9801, the real-time clock's periodic interrupt on slave line 0 of the
// PC/AT.
#include "system/sysops.h"

uint8_t sys_timer_mask_get(void) {
    return plat_inb(sys_is_dosv() ? (uint16_t)AT_PIC_SLAVE_MASK : (uint16_t)PC98_PIC_MASTER_MASK);
}

void sys_timer_mask_set(uint8_t mask) {
    // The whole mask of the controller that serves the timer's line.
    plat_outb(sys_is_dosv() ? (uint16_t)AT_PIC_SLAVE_MASK : (uint16_t)PC98_PIC_MASTER_MASK, mask);
}

void sys_pit0_setup(uint16_t count) {
    plat_outb(PC98_PIT_CONTROL_LOW, PC98_PIT0_MODE);  // counter 0, square wave
    sys_pit0_reload(count);
}

void sys_pit0_reload(uint16_t count) {
    plat_outb(PC98_PIT_COUNTER0, (uint8_t)(count & 0xFF));  // low byte
    plat_outb(PC98_PIT_COUNTER0, (uint8_t)(count >> 8));    // high byte
}

// A clock register: selected at the index port, then read at the data port.
static uint8_t rtc_read(uint8_t reg) {
    plat_outb(AT_RTC_INDEX, reg);  // select the register
    return plat_inb(AT_RTC_DATA);  // its value
}

// register = (register AND kept) OR added.
static void rtc_modify(uint8_t reg, uint8_t kept, uint8_t added) {
    uint8_t v = rtc_read(reg);
    plat_outb(AT_RTC_INDEX, reg);                           // select it again
    plat_outb(AT_RTC_DATA, (uint8_t)((v & kept) | added));  // the new value
}

uint8_t sys_rtc_periodic_on(uint8_t rate) {
    uint8_t found = (uint8_t)(rtc_read(RTC_REG_A) & RTC_A_RATE);  // the rate select found
    rtc_modify(RTC_REG_A, (uint8_t)~RTC_A_RATE, rate);            // the new rate select
    rtc_modify(RTC_REG_B, 0xFF, RTC_B_PERIODIC);                  // periodic interrupts on
    return found;
}

void sys_rtc_periodic_off(uint8_t rate) {
    rtc_modify(RTC_REG_A, (uint8_t)~RTC_A_RATE, rate);      // the rate select as found
    rtc_modify(RTC_REG_B, (uint8_t)~RTC_B_PERIODIC, 0x00);  // periodic interrupts off
    sys_rtc_read_flags();                                   // a raised flag cleared
}

uint8_t sys_rtc_read_flags(void) {
    return rtc_read(RTC_REG_C);  // reading register C clears its flags
}

void sys_timer_ack(void) {
    if (sys_is_dosv()) {
        plat_outb(AT_PIC_SLAVE_CMD, PIC_EOI);   // slave first, then master
        plat_outb(AT_PIC_MASTER_CMD, PIC_EOI);  // the master's, for the cascade line
        sys_rtc_read_flags();
        sys_rtc_read_flags();
    } else {
        plat_outb(PC98_PIC_MASTER_CMD, PIC_EOI);  // line 0's end of interrupt
    }
}
