// Tone output: divisors per machine for notes and frequencies, and the
// exact port writes of the beeper on the PC-9801 and the PC/AT.
#include "music/tone.h"

#include <vector>

#include "music/engine.h"
#include "tests/support.h"

namespace {

using host::MachineKind;
using Access = host::Recorder::PortAccess;

struct ToneCase {
    MachineKind kind;
    uint16_t a4;         // divisor of A at octave 4
    uint16_t hz440;      // divisor of music_tone_hz(440)
    uint16_t threshold;  // highest frequency sounded with 65535
    uint16_t above;      // divisor one hertz above it
    uint16_t rest4;      // divisor of a rest at octave 4
    uint16_t rest8;      // divisor of a rest at octave 8
};

class ToneTest : public test::MachineTest, public ::testing::WithParamInterface<ToneCase> {
protected:
    void SetUp() override {
        remake(GetParam().kind);
        sys_detect_machine();
    }
    uint16_t note_divisor(uint16_t note, int16_t octave) {
        Part p{};
        p.note = note;
        p.octave = octave;
        music_note_on(&p);
        return m().board().beeper_divisor();
    }
    uint16_t hz_divisor(uint16_t f) {
        music_tone_hz(f);
        return m().board().beeper_divisor();
    }
};

TEST_P(ToneTest, turns_notes_and_frequencies_into_divisors) {
    const ToneCase& c = GetParam();
    EXPECT_EQ(note_divisor('A', 4), c.a4);
    EXPECT_TRUE(m().board().speaker_on());
    EXPECT_EQ(note_divisor(NOTE_REST, 4), c.rest4);
    EXPECT_EQ(note_divisor(NOTE_REST, 8), c.rest8);
    EXPECT_EQ(hz_divisor(440), c.hz440);
    EXPECT_EQ(hz_divisor(c.threshold), 65535);
    EXPECT_EQ(hz_divisor(static_cast<uint16_t>(c.threshold + 1)), c.above);
    music_tone_off();
    EXPECT_FALSE(m().board().speaker_on());
}

INSTANTIATE_TEST_SUITE_P(
    Machines, ToneTest,
    ::testing::Values(ToneCase{MachineKind::kPc98, 5586, 5585, 37, 64673, 25, 1},
                      ToneCase{MachineKind::kPc98_8MHz, 4536, 4538, 30, 64412, 20, 0},
                      ToneCase{MachineKind::kDosV, 2708, 2711, 18, 62798, 12, 0}));

TEST(TonePorts, pc98_gate_then_divisor_and_off_restores_2khz) {
    host::Machine m(MachineKind::kPc98);
    host::CurrentMachine current(m);
    sys_detect_machine();
    test::record_ports(m);
    Part p{};
    p.note = 'A';
    p.octave = 4;
    music_note_on(&p);
    music_tone_off();
    std::vector<Access> expected = {{true, 0x37, 0x06},   {true, 0x3FDB, 0xD2},
                                    {true, 0x3FDB, 0x15}, {true, 0x3FDB, 0xCD},
                                    {true, 0x3FDB, 0x04}, {true, 0x37, 0x07}};
    EXPECT_EQ(m.recorder()->ports, expected);
    EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
}

TEST(TonePorts, dosv_changes_only_the_speaker_bits_of_port_61) {
    host::Machine m(MachineKind::kDosV);
    host::CurrentMachine current(m);
    sys_detect_machine();
    m.board().port61() = 0xB4;  // bits the speaker does not own
    test::record_ports(m);
    music_tone_hz(440);
    EXPECT_EQ(m.board().port61(), 0xB7);
    music_tone_off();
    EXPECT_EQ(m.board().port61(), 0xB4);
    std::vector<Access> expected = {{false, 0x61, 0xB4}, {true, 0x61, 0xB7},  {true, 0x42, 0x97},
                                    {true, 0x42, 0x0A},  {false, 0x61, 0xB7}, {true, 0x61, 0xB4}};
    EXPECT_EQ(m.recorder()->ports, expected);
    EXPECT_TRUE(m.cpu().interrupts_enabled());
    EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
}

TEST(TonePorts, engine_start_programs_the_beeper_as_a_2khz_square_wave) {
    struct Case {
        MachineKind kind;
        std::vector<Access> writes;
    };
    for (const Case& c :
         {Case{MachineKind::kPc98,
               {{true, 0x3FDF, 0x76}, {true, 0x3FDB, 0xCD}, {true, 0x3FDB, 0x04}}},
          Case{MachineKind::kPc98_8MHz,
               {{true, 0x3FDF, 0x76}, {true, 0x3FDB, 0xE6}, {true, 0x3FDB, 0x03}}},
          Case{MachineKind::kDosV, {{true, 0x43, 0xB6}, {true, 0x42, 0x54}, {true, 0x42, 0x02}}}}) {
        host::Machine m(c.kind);
        host::CurrentMachine current(m);
        front::reset_logic_state();
        test::record_ports(m);
        ASSERT_EQ(music_init(8192), RESULT_OK);
        std::vector<Access> beeper;
        for (const Access& a : m.recorder()->ports) {
            if (a.port == 0x3FDF || a.port == 0x3FDB || a.port == 0x43 || a.port == 0x42) {
                beeper.push_back(a);
            }
        }
        EXPECT_EQ(beeper, c.writes) << host::kind_name(c.kind);
        EXPECT_EQ(m.board().pit().counter(c.kind == MachineKind::kDosV ? 2 : 1).mode, 3);
        EXPECT_TRUE(m.errors().empty()) << test::joined_errors(m);
        front::reset_logic_state();
    }
}

}  // namespace
