// The part interpreter: events, tone values, durations and commands of the
// music macro language, and the rotation that shares the beeper.
#include "music/interp.h"

#include <string>

#include "music/arena.h"
#include "music/control.h"
#include "music/engine.h"
#include "tests/support.h"

namespace {

class InterpTest : public test::MachineTest {
protected:
    void SetUp() override { ASSERT_EQ(music_init(256), RESULT_OK); }

    // Puts a text into part k's buffer at offset 0 and rewinds the part.
    static Part* part_with(int k, const std::string& text) {
        Part* p = &music_engine.parts[k];
        for (size_t i = 0; i <= text.size(); ++i) {
            sys_pokeb(p->buffer.seg, static_cast<uint16_t>(i),
                      i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        }
        music_reset_part(p);
        return p;
    }
};

struct EventCase {
    const char* text;
    uint16_t note;
    int16_t octave;
    uint16_t tone;
    uint16_t remaining;
    int16_t length;
};

class EventTest : public InterpTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTest, reads_the_first_event) {
    const EventCase& c = GetParam();
    Part* p = part_with(0, c.text);
    ASSERT_EQ(music_next_event(p), 1) << c.text;
    EXPECT_EQ(p->note, c.note) << c.text;
    EXPECT_EQ(p->octave, c.octave) << c.text;
    EXPECT_EQ(music_tone_value(p), c.tone) << c.text;
    EXPECT_EQ(p->remaining, c.remaining) << c.text;
    EXPECT_EQ(p->length, c.length) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Language, EventTest,
    ::testing::Values(
        EventCase{"C", 0x43, 4, 9398, 8, 4}, EventCase{"C8.", 0x43, 4, 9398, 6, 8},
        EventCase{"C32.", 0x43, 4, 9398, 1, 32}, EventCase{"C1.", 0x43, 4, 9398, 48, 1},
        EventCase{"C+", 0x4B, 4, 35488 >> 2, 8, 4}, EventCase{"C#", 0x4B, 4, 35488 >> 2, 8, 4},
        EventCase{"C-", 0x53, 4, 25, 8, 4},     // 100 >> 2
        EventCase{"C+-", 0x5B, 4, 8, 8, 4},     // 32 >> 2
        EventCase{"C-+", 0x53, 4, 25, 8, 4},    // the '+' is skipped
        EventCase{"A", 0x41, 4, 5586, 8, 4},    // 440 Hz
        EventCase{"C3", 0x43, 4, 9398, 16, 3},  // like C2
        EventCase{"C0", 0x43, 4, 9398, 8, 4},   // default length
        EventCase{"C33", 0x43, 4, 9398, 8, 4}, EventCase{"C99999", 0x43, 4, 9398, 8, 4},
        EventCase{"L0L40LC", 0x43, 4, 9398, 8, 4}, EventCase{"L16C", 0x43, 4, 9398, 2, 16},
        EventCase{"O1C", 0x43, 1, 9648, 8, 4},  // 75184 kept to 16 bits
        EventCase{"O1C+", 0x4B, 1, 5440, 8, 4}, EventCase{"O1D", 0x44, 1, 1456, 8, 4},
        EventCase{"O8A", 0x41, 8, 349, 8, 4}, EventCase{"O9C", 0x43, 4, 9398, 8, 4},  // '9' skipped
        EventCase{"O0C", 0x43, 4, 9398, 8, 4}, EventCase{"O1<C", 0x43, 1, 9648, 8, 4},
        EventCase{"O8>A", 0x41, 8, 349, 8, 4}, EventCase{"<<C", 0x43, 2, 37592, 8, 4},
        EventCase{"XYZ12.R", 0x48, 4, 25, 8, 4},  // no meaning: skipped
        EventCase{"R16.", 0x48, 4, 25, 3, 16}));

TEST_F(InterpTest, legato_follows_the_byte_after_n) {
    struct Case {
        const char* text;
        uint16_t legato;
    };
    for (Case c : {Case{"N1C", 1}, Case{"NC", 0}, Case{"N2C", 0}}) {
        Part* p = part_with(0, c.text);
        p->legato = 1 - c.legato;
        ASSERT_EQ(music_next_event(p), 1);
        EXPECT_EQ(p->legato, c.legato) << c.text;
        EXPECT_EQ(p->note, 'C') << c.text;
    }
}

TEST_F(InterpTest, t_sets_the_tempo_when_read_and_ignores_what_is_out_of_range) {
    Part* p = part_with(1, "T300 T10 C T60 D");
    ASSERT_EQ(music_next_event(p), 1);
    EXPECT_EQ(music_engine.timer_period, 2458);
    ASSERT_EQ(music_next_event(p), 1);
    EXPECT_EQ(music_engine.timer_period, 4916);  // 294960 / 60
}

TEST_F(InterpTest, at_the_end_the_event_stays_and_the_read_position_too) {
    Part* p = part_with(0, "CDEL8");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(music_next_event(p), 1);
    }
    EXPECT_EQ(music_next_event(p), 0);
    EXPECT_EQ(p->note, 'E');
    EXPECT_EQ(p->default_length, 8);
    uint16_t at = p->read_pos.off;
    EXPECT_EQ(music_next_event(p), 0);
    EXPECT_EQ(p->read_pos.off, at);
}

TEST_F(InterpTest, numbers_are_kept_to_16_bits) {
    Part* p = part_with(0, "65537X");
    EXPECT_EQ(music_read_number(p), 1);
    EXPECT_EQ(sys_peekb(p->read_pos.seg, p->read_pos.off), 'X');
    EXPECT_EQ(music_read_number(p), 0);
}

TEST_F(InterpTest, a_rewound_part_starts_as_a_rest_of_8_ticks) {
    Part* p = part_with(2, "");
    EXPECT_EQ(p->note, NOTE_REST);
    EXPECT_EQ(p->octave, 4);
    EXPECT_EQ(p->remaining, 8);
    EXPECT_EQ(p->default_length, 4);
    EXPECT_EQ(music_next_event(p), 0);
}

// Which part's tone each call of the step sounds (-1: the beeper is left).
int sounded_part(host::Machine& m, uint16_t before) {
    if (m.board().beeper_divisor() == before) {
        return -1;
    }
    for (int k = 0; k < PART_COUNT; ++k) {
        if (music_tone_value(&music_engine.parts[k]) == m.board().beeper_divisor()) {
            return k;
        }
    }
    return -2;
}

TEST_F(InterpTest, the_rotation_gives_the_beeper_to_one_part_per_call) {
    // Part 0 holds a quarter note, part 1 a half note, part 2 rests.
    // Distinct pitches tell the parts apart on the beeper.
    part_with(0, "C");
    part_with(1, "O3E2");
    part_with(2, "R");
    for (int k = 0; k < 3; ++k) {
        music_next_event(&music_engine.parts[k]);
    }
    std::string calls;
    for (int call = 0; call < 24; ++call) {
        sys_beeper_divisor(1);  // a pitch no part has
        music_part_step();
        int who = sounded_part(m(), 1);
        calls += who < 0 ? '-' : static_cast<char>('0' + who);
    }
    // Seven part ticks of "0 1 -"; on part 0's last tick (remaining 1, in its
    // gap) its turn goes to part 1, whose remaining is still above 1.
    EXPECT_EQ(calls, "01-01-01-01-01-01-01-11-");
}

TEST_F(InterpTest, the_song_rewinds_when_all_three_parts_have_ended) {
    music_engine.song_count = 1;
    part_with(0, "C32");
    part_with(1, "");
    part_with(2, "");
    for (int k = 0; k < 3; ++k) {
        music_next_event(&music_engine.parts[k]);
    }
    int steps = 0;
    while (music_part_step() == 0) {
        ASSERT_LT(++steps, 100);
    }
    // Parts 1 and 2 end at their first count-down to 0, after 8 part ticks.
    EXPECT_EQ(steps + 1, 8 * 3);
    EXPECT_EQ(music_engine.ended_parts, 0);
    EXPECT_EQ(music_engine.current_part, 0);
    EXPECT_EQ(music_engine.parts[0].note, 'C');
    EXPECT_EQ(music_engine.parts[0].remaining, 1);
}

}  // namespace
