// What sounded, as a Standard MIDI File (format 1): the notes of the beeper
// engine's three voices as its part interpreter read them (pitch, start
// and length, not the arpeggio that shares the one beeper among them), the
// beeper effects as the nearest notes of their frequencies, the FM driver's
// six voices as it keys them, the engine's tempo, and a marker where the
// program chose a piece other than the one before. The events are kept in
// memory while the run goes on and the file is written when it ends, once
// the tempo map that times them is whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "front/output_file.h"
#include "music/engine.h"
#include "system/host/fmdriver.h"
#include "system/host/machine.h"

namespace front {

// The file's tracks and events, timed in ticks of the machine's tone clock,
// and their Standard MIDI File bytes.
class MidiSong {
public:
    // Ticks of the file per quarter note.
    static constexpr uint16_t kDivision = 480;
    // The tracks after the first (the tempo map and the markers), each on a
    // channel of its own (never 10, General MIDI's drums).
    enum Track : uint8_t {
        kBeeper0,  // the engine's voices 1 to 3
        kBeeper1,
        kBeeper2,
        kEffects,
        kFm0,  // the FM driver's voices 1 to 3, on the chip's FM channels
        kFm1,
        kFm2,
        kSsg0,  // its voices 4 to 6, on the chip's square waves (SSG)
        kSsg1,
        kSsg2,
        kTracks
    };

    explicit MidiSong(uint32_t tone_clock_hz);

    // A quarter note lasts `us` microseconds from `tick` on.
    void tempo(uint64_t tick, uint32_t us);
    void marker(uint64_t tick, const std::string& text);
    void program(Track track, uint64_t tick, uint8_t program);
    void note_on(Track track, uint64_t tick, uint8_t key, uint8_t velocity);
    void note_off(Track track, uint64_t tick, uint8_t key);

    // The whole file, every track ended at `end_tick` (or at its last event).
    std::string bytes(uint64_t end_tick) const;

    // The nearest key to `hz` (A4 = 440 Hz is 69); -1 outside 0..127.
    static int key_of(double hz);

private:
    struct Event {
        uint64_t tick;
        uint32_t order;  // the order of arrival, for events at one tick
        std::string data;
    };
    struct TempoChange {
        uint64_t tick;
        uint32_t us;
    };
    // The file's tick of tone-clock tick `tick`, through the tempo map.
    uint64_t file_tick(uint64_t tick) const;
    void add(size_t track, uint64_t tick, std::string data);
    std::string track_bytes(const std::vector<Event>& events, uint64_t end) const;

    uint32_t tone_clock_hz_;
    uint32_t order_ = 0;
    std::vector<TempoChange> tempo_;
    std::vector<Event> tracks_[kTracks + 1];  // [0]: tempo and markers
};

// --midi=FILE.mid: listens to a machine (the playback timer's ticks, the FM
// driver's notes and calls) while the program runs and writes the file at
// the end.
class MidiOutput {
public:
    MidiOutput() = default;
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    // Creates (or empties) `path` and listens to `machine` and, when there is
    // one, `fm`. False, with `error` (the whole line without "warbloom: "),
    // when the file cannot be created.
    bool start(host::Machine& machine, host::FmDriver* fm, const std::string& path,
               std::string& error);
    // Ends the notes still sounding at the machine's time and writes the
    // file. False when a write or the close failed (reported once).
    bool finish();

private:
    // After each tick of the playback timer: the engine's voices, its
    // effect, its tempo and the piece it plays.
    void engine_tick();
    void fm_note(const host::FmNoteEvent& e);
    void piece(uint64_t tick, int n);
    void key(MidiSong::Track track, uint64_t tick, int key, uint8_t velocity);

    host::Machine* machine_ = nullptr;
    host::FmDriver* fm_ = nullptr;
    OutputFile file_;
    std::optional<MidiSong> song_;
    // The key each track sounds (-1: none), and the FM voices' instruments.
    int sounding_[MidiSong::kTracks] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int instrument_[3] = {-1, -1, -1};
    // Each voice of the engine as the last tick left it, which the voice's
    // next part step sounds (the step sounds first, then reads on).
    struct Seen {
        Part part{};
        bool fresh = false;  // a new event since the voice's last note began
    };
    Seen seen_[PART_COUNT];
    uint32_t effect_pos_ = 0;  // where the effect read, as a linear address
    uint16_t timer_period_ = 0;
    int piece_ = 0;
    uint8_t timer_vector_ = 0;
    uint32_t engine_clock_hz_ = 0;  // the playback timer's clock, counted by the timer period
};

}  // namespace front
