// Machine detection: every outcome of the probe sequence, against BIOS,
// DOS and memory answers set on the model, and each model kind detecting
// as itself.
#include <string>

#include "system/sysops.h"
#include "tests/support.h"

namespace {

using host::MachineKind;

// A machine's answers: the kind gives the family, the rest adjusts it.
struct DetectCase {
    const char* name;
    MachineKind kind;
    void (*setup)(host::Machine&);
    uint16_t flags;
};

void poke(host::Machine& m, uint16_t seg, uint16_t off, uint8_t v) {
    m.memory().pokeb(seg, off, v);
}
void pokew(host::Machine& m, uint16_t seg, uint16_t off, uint16_t v) {
    m.memory().pokew(seg, off, v);
}
// A PC/AT answering none of the probes.
void at_silent(host::Machine& m) {
    host::ProbeAnswers& p = m.bios().probes();
    p.multiplex_4f01_bx = 0;
    p.video_5001_bx = 0;
    p.dos_4412_answers = false;
    p.int15_4900_answers = false;
}

const DetectCase kCases[] = {
    {"pc98_plain", MachineKind::kPc98, [](host::Machine& m) { poke(m, 0, 0x0501, 0x00); }, 0x20},
    {"pc98_8mhz_and_045c", MachineKind::kPc98,
     [](host::Machine& m) {
         poke(m, 0, 0x0501, 0x80);
         poke(m, 0, 0x045C, 0x40);
     },
     0x24},
    {"pc98_0501_bit3_0400_bit7", MachineKind::kPc98,
     [](host::Machine& m) {
         poke(m, 0, 0x0501, 0x08);
         poke(m, 0, 0x0400, 0x80);
     },
     0x29},
    {"pc98_first_signature", MachineKind::kPc98,
     [](host::Machine& m) {
         pokew(m, 0xFFF7, 0, 0x1827);
         poke(m, 0, 0x0501, 0x08);  // not looked at on this outcome
     },
     0x2A},
    {"pc98_first_signature_045c", MachineKind::kPc98,
     [](host::Machine& m) {
         pokew(m, 0xFFF7, 0, 0x1827);
         poke(m, 0, 0x045C, 0x40);
     },
     0x2E},
    {"pc98_second_signature", MachineKind::kPc98,
     [](host::Machine& m) {
         pokew(m, 0xFD80, 2, 0x2A27);
         poke(m, 0xFD80, 4, 0x10);
     },
     0x22},
    {"pc98_second_signature_listed_model", MachineKind::kPc98,
     [](host::Machine& m) {
         pokew(m, 0xFD80, 2, 0x2A27);
         poke(m, 0xFD80, 4, 0x36);
     },
     0x23},
    {"at_multiplex_and_rom_mark", MachineKind::kDosV,
     [](host::Machine& m) {
         poke(m, 0xF000, 0xE010, 0x54);
         poke(m, 0, 0x04D0, 0x01);
     },
     0x16},
    {"at_multiplex_rom_mark_04d0_clear", MachineKind::kDosV,
     [](host::Machine& m) { poke(m, 0xF000, 0xE010, 0x54); }, 0x17},
    {"at_multiplex_display_answers", MachineKind::kDosV, [](host::Machine&) {}, 0x1A},
    {"at_multiplex_no_display_device", MachineKind::kDosV,
     [](host::Machine& m) { m.bios().probes().display_device = false; }, 0x1A},
    {"at_multiplex_display_refuses", MachineKind::kDosV,
     [](host::Machine& m) { m.bios().probes().display_read_fails = true; }, 0x5A},
    {"at_multiplex_display_refuses_empty_lead_table", MachineKind::kDosV,
     [](host::Machine& m) {
         m.bios().probes().display_read_fails = true;
         m.bios().probes().lead_byte_first = 0x00;
     },
     0x5B},
    {"at_video_5001_japan", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         m.bios().probes().video_5001_bx = 0x51;
     },
     0x14},
    {"at_video_5001_other", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         m.bios().probes().video_5001_bx = 0x01;
     },
     0x15},
    {"at_video_5001_high_bits", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         m.bios().probes().video_5001_bx = 0x0321;
     },
     0x0335},
    {"at_dos_4412", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         m.bios().probes().dos_4412_answers = true;
         m.bios().probes().lead_byte_first = 0x80;  // bit 0 clear
     },
     0x19},
    {"at_int15_4900", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         m.bios().probes().int15_4900_answers = true;
     },
     0x12},
    {"at_int15_4900_bl_not_zero", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         m.bios().probes().int15_4900_answers = true;
         m.bios().probes().int15_4900_bl = 1;
     },
     0x10},
    // A BIOS that does not know 4900h returns with every register and flag as
    // they went in: the carry set on entry says it did not answer.
    {"at_int15_4900_ignored", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         m.bios().probes().int15_4900_ignored = true;
     },
     0x10},
    {"at_int15_4900_ignored_vector_7d_zero", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         m.bios().probes().int15_4900_ignored = true;
         pokew(m, 0, 0x7D * 4, 0);
         pokew(m, 0, 0x7D * 4 + 2, 0);
     },
     0x11},
    {"at_nothing_answers", MachineKind::kDosV, at_silent, 0x10},
    {"at_nothing_answers_vector_7d_zero", MachineKind::kDosV,
     [](host::Machine& m) {
         at_silent(m);
         pokew(m, 0, 0x7D * 4, 0);
         pokew(m, 0, 0x7D * 4 + 2, 0);
     },
     0x11},
};

class DetectTest : public test::MachineTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(DetectTest, stores_the_outcome_of_the_probes) {
    const DetectCase& c = GetParam();
    remake(c.kind);
    c.setup(m());
    sys_detect_machine();
    EXPECT_EQ(sys_machine_flags, c.flags);
    bool at = c.kind == MachineKind::kDosV;
    EXPECT_EQ((sys_machine_flags & 0x10) != 0, at);  // the PC/AT paths
    if (!at) {
        EXPECT_NE(sys_machine_flags & 0x20, 0);  // a PC-9801
    }
    // The probe opens and closes its device: no handle is left behind.
    EXPECT_EQ(m().dos().files().open_count(), 0);
    // Every run gives the same value.
    sys_detect_machine();
    EXPECT_EQ(sys_machine_flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DetectTest, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

struct KindCase {
    MachineKind kind;
    uint16_t flags;
};

class KindDetectTest : public test::MachineTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindDetectTest, each_model_kind_detects_as_its_own_family) {
    remake(GetParam().kind);
    sys_detect_machine();
    EXPECT_EQ(sys_machine_flags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindDetectTest,
                         ::testing::Values(KindCase{MachineKind::kPc98, 0x20},
                                           KindCase{MachineKind::kPc98_8MHz, 0x20},
                                           KindCase{MachineKind::kDosV, 0x1A}));

}  // namespace
