// The beeper: 8253 counter 1 and the system port's buzzer bit on the
// PC-9801, 8253 counter 2 and port 0x61 on the PC/AT.
#include "system/sysops.h"

static void write_divisor(uint16_t port, uint16_t divisor) {
    plat_outb(port, (uint8_t)(divisor & 0xFF));  // low byte first
    plat_outb(port, (uint8_t)(divisor >> 8));    // then the high byte
}

void sys_beeper_setup(uint16_t divisor) {
    if (sys_is_dosv()) {
        plat_outb(AT_PIT_CONTROL, AT_PIT_SPEAKER_MODE);  // counter 2, square wave
        write_divisor(AT_PIT_COUNTER2, divisor);
    } else {
        plat_outb(PC98_PIT_CONTROL, PC98_PIT_BEEPER_MODE);  // counter 1, square wave
        write_divisor(PC98_PIT_COUNTER1, divisor);
    }
}

void sys_beeper_divisor(uint16_t divisor) {
    write_divisor(sys_is_dosv() ? (uint16_t)AT_PIT_COUNTER2 : (uint16_t)PC98_PIT_COUNTER1, divisor);
}

// Port 0x61 is shared with the keyboard and parity logic: change only the
// speaker bits, with interrupts held off between the read and the write.
static void speaker_bits(bool on) {
    uint16_t saved = plat_irq_save();
    uint8_t v = plat_inb(AT_SPEAKER_PORT);
    if (on) {
        v = (uint8_t)(v | AT_SPEAKER_GATE | AT_SPEAKER_DATA);
    } else {
        v = (uint8_t)(v & ~(AT_SPEAKER_GATE | AT_SPEAKER_DATA));
    }
    plat_outb(AT_SPEAKER_PORT, v);  // the gate and the data bit, the rest as read
    plat_irq_restore(saved);
}

void sys_beeper_on(void) {
    if (sys_is_dosv()) {
        speaker_bits(true);
    } else {
        plat_outb(PC98_SYSPORT_CONTROL, PC98_BUZZER_ON);  // port C bit 3 cleared
    }
}

void sys_beeper_off(void) {
    if (sys_is_dosv()) {
        speaker_bits(false);
    } else {
        plat_outb(PC98_SYSPORT_CONTROL, PC98_BUZZER_OFF);  // port C bit 3 set
    }
}
