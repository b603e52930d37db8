// Song control: selecting, playing and stopping songs, the players'
// switches, and the speaker writes that go with them.
#include "music/control.h"

#include <fstream>
#include <string>

#include "music/engine.h"
#include "music/loader.h"
#include "tests/support.h"

namespace {

class ControlTest : public test::MachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(music_init(8192), RESULT_OK);
        std::string path = test::temp_path("control.bgm");
        std::ofstream(path, std::ios::binary) << "CDE,EGB,G*T60 DEF*O5A8B8";
        ASSERT_EQ(music_load_songs(path.c_str(), 0, 0), RESULT_OK);
    }
};

TEST_F(ControlTest, select_refuses_numbers_outside_the_songs_and_changes_nothing) {
    ASSERT_EQ(music_select_song(1), RESULT_OK);
    ASSERT_EQ(music_play(), RESULT_OK);
    for (int16_t n : {int16_t{0}, int16_t{4}, int16_t{-1}}) {
        EXPECT_EQ(music_select_song(n), ERR_RANGE) << n;
        EXPECT_EQ(music_engine.selected_song, 1);
        EXPECT_EQ(music_engine.playing, 1) << "a song that plays goes on";
    }
    EXPECT_EQ(music_select_song(3), RESULT_OK);
}

TEST_F(ControlTest, selecting_stops_the_song_and_rewinds_the_new_one) {
    ASSERT_EQ(music_select_song(1), RESULT_OK);
    ASSERT_EQ(music_play(), RESULT_OK);
    sys_beeper_on();  // as the playback timer would have left it
    ASSERT_EQ(music_select_song(3), RESULT_OK);
    EXPECT_EQ(music_engine.playing, 0);
    EXPECT_FALSE(m().board().speaker_on());
    EXPECT_EQ(m().board().beeper_divisor(), 1229);  // back at about 2 kHz
    EXPECT_EQ(music_engine.parts[0].note, 'A');
    EXPECT_EQ(music_engine.parts[0].octave, 5);
    EXPECT_EQ(music_engine.parts[0].remaining, 4);
}

TEST_F(ControlTest, play_needs_a_selection_and_sets_playing_last) {
    EXPECT_EQ(music_play(), ERR_RANGE);
    EXPECT_EQ(music_engine.playing, 0);
    ASSERT_EQ(music_select_song(2), RESULT_OK);
    music_engine.ended_parts = 5;
    music_engine.current_part = 2;
    music_repeat_off();
    ASSERT_EQ(music_play(), RESULT_OK);
    EXPECT_EQ(music_engine.playing, 1);
    EXPECT_EQ(music_engine.ended_parts, 0);
    EXPECT_EQ(music_engine.current_part, 0);
    EXPECT_EQ(music_engine.repeat, 1);
}

TEST_F(ControlTest, stop_answers_whether_a_song_was_playing) {
    ASSERT_EQ(music_select_song(1), RESULT_OK);
    ASSERT_EQ(music_play(), RESULT_OK);
    EXPECT_EQ(music_stop(), RESULT_OK);
    EXPECT_EQ(music_stop(), ERR_NOT_PLAYING);
    EXPECT_EQ(music_engine.playing, 0);
}

TEST_F(ControlTest, a_song_applies_its_tempo_and_its_own_t_command) {
    ASSERT_EQ(music_set_tempo(200), RESULT_OK);
    ASSERT_EQ(music_select_song(1), RESULT_OK);
    EXPECT_EQ(music_engine.timer_period, 2458);
    ASSERT_EQ(music_select_song(2), RESULT_OK);  // part 0 begins with T60
    EXPECT_EQ(music_engine.timer_period, 4916);  // 294960 / 60
    music_engine.song_tempo[0] = 240;
    ASSERT_EQ(music_select_song(1), RESULT_OK);
    EXPECT_EQ(music_engine.timer_period, 1229);
}

TEST_F(ControlTest, with_songs_disabled_play_does_nothing) {
    ASSERT_EQ(music_select_song(1), RESULT_OK);
    ASSERT_EQ(music_play(), RESULT_OK);
    music_enable(2);
    EXPECT_EQ(music_engine.playing, 0);
    EXPECT_EQ(music_engine.selected_song, 0);
    EXPECT_EQ(music_engine.songs_enabled, 0);
    EXPECT_EQ(music_engine.effects_enabled, 1);
    EXPECT_EQ(music_select_song(2), RESULT_OK);  // still selects and rewinds
    EXPECT_EQ(music_play(), RESULT_OK);
    EXPECT_EQ(music_engine.playing, 0);
    music_enable(1);
    EXPECT_EQ(music_engine.effects_enabled, 0);
    EXPECT_EQ(music_engine.current_effect, 0);
}

TEST_F(ControlTest, tempo_range_is_30_to_240) {
    EXPECT_EQ(music_set_tempo(29), ERR_RANGE);
    EXPECT_EQ(music_set_tempo(241), ERR_RANGE);
    EXPECT_EQ(music_set_tempo(30), RESULT_OK);
    EXPECT_EQ(music_engine.timer_period, 9832);
}

}  // namespace
