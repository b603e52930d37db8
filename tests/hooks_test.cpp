// Interrupt hooking: the vector swap through DOS, and the PC-9801 bus
// mouse's timer interrupt taken over (masked, its vector ours) and given
// back as it was found, and on DOS/V, which has no such line, left alone.
#include "system/sysops.h"
#include "tests/support.h"

namespace {

class HooksTest : public test::MachineTest {};

TEST_F(HooksTest, a_swap_returns_the_old_handler_and_swapping_it_back_restores_the_vector) {
    SysFar original = m().cpu().vector(0x60);
    SysFar mine{0x1234, 0x5678};
    SysFar old = sys_vector_swap(0x60, mine);
    EXPECT_EQ(old.seg, original.seg);
    EXPECT_EQ(old.off, original.off);
    EXPECT_EQ(m().cpu().vector(0x60).seg, 0x5678);
    SysFar back = sys_vector_swap(0x60, old);
    EXPECT_EQ(back.off, 0x1234);
    EXPECT_EQ(m().cpu().vector(0x60).off, original.off);
    EXPECT_EQ(m().cpu().vector(0x60).seg, original.seg);
}

TEST_F(HooksTest, the_mouse_timer_is_taken_over_masked_and_given_back_as_found) {
    for (bool masked_before : {false, true}) {
        remake(host::MachineKind::kPc98);
        uint8_t mask = masked_before ? 0xFF : static_cast<uint8_t>(0xFF & ~0x20);
        m().board().slave_pic().write_mask(mask);
        SysFar vector_before = m().cpu().vector(0x15);

        sys_mouse_irq_take();
        EXPECT_NE(m().board().slave_pic().imr() & 0x20, 0) << masked_before;
        EXPECT_EQ(m().cpu().vector(0x15).off, sys_routine(SYS_ROUTINE_MOUSE_TIMER).off);
        EXPECT_EQ(m().board().mouse_interface().mode(), 0x93);
        EXPECT_EQ(m().board().mouse_interface().rate(), 0);
        EXPECT_TRUE(m().cpu().interrupts_enabled());
        // The interface interrupts (the mode word cleared its off bit), but
        // the line stays masked: nothing reaches the processor.
        for (int i = 0; i < 50; ++i) {
            sys_idle();
        }
        EXPECT_EQ(m().cpu().delivered(0x15), 0u);

        sys_mouse_irq_release();
        EXPECT_EQ(m().board().slave_pic().imr(), mask) << masked_before;
        EXPECT_EQ(m().cpu().vector(0x15).off, vector_before.off);
        EXPECT_EQ(m().cpu().vector(0x15).seg, vector_before.seg);
        EXPECT_EQ(m().board().mouse_interface().port_c() & 0x10, 0);
        EXPECT_TRUE(m().cpu().interrupts_enabled());
    }
}

TEST_F(HooksTest, the_mouse_routine_ends_the_interrupt_at_both_controllers_when_alone) {
    sys_mouse_irq_take();
    // The routine runs if the line is opened while taken over.
    m().board().slave_pic().write_mask(static_cast<uint8_t>(0xFF & ~0x20));
    m().board().master_pic().write_mask(
        static_cast<uint8_t>(m().board().master_pic().imr() & ~0x80));
    while (m().cpu().delivered(0x15) < 3) {
        sys_idle();
    }
    EXPECT_EQ(m().board().slave_pic().isr(), 0);
    EXPECT_EQ(m().board().master_pic().isr(), 0);
    m().board().slave_pic().write_mask(0xFF);
    sys_mouse_irq_release();
}

TEST_F(HooksTest, on_dosv_the_takeover_and_the_release_touch_no_port_and_no_vector) {
    // The mouse timer is a PC-9801 line: a PC/AT has none to take.
    remake(host::MachineKind::kDosV);
    sys_detect_machine();
    host::Machine::State before = m().snapshot();
    host::Recorder& r = test::record_ports(m());
    sys_mouse_irq_take();
    sys_mouse_irq_release();
    EXPECT_TRUE(r.steps.empty()) << r.steps.size() << " steps";
    EXPECT_TRUE(m().snapshot() == before) << m().describe_difference(before, m().snapshot());
}

}  // namespace
