// The model's FM sound driver: a resident program on interrupt 50h that
// answers the five functions the FM driver link calls and plays GXP songs
// (read by system/host/gxp.h) on its own timer (events in machine time),
// programming the FM board's OPN through its ports as a driver on the
// machine does: voices 1-3 on the chip's FM channels, 4-6 on its SSG. It
// also tells a listener which notes its six voices sound.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/host/gxp.h"
#include "system/host/machine.h"

namespace host {

// What the driver's voices do, as a listener hears it.
struct FmNoteEvent {
    enum Kind : uint8_t {
        kKeyOn,   // a note starts on `voice`
        kKeyOff,  // the voice's note ends: its envelope releases
        kSilence  // the voice is stopped: a quick fade to silence
    };
    uint64_t tick;
    uint8_t voice;  // 0..2 the FM channels, 3..5 the SSG's
    Kind kind;
    double hz;
    uint8_t instrument;
    uint8_t volume;
};

// One register of the chip and the value for it.
struct OpnRegister {
    uint8_t reg;
    uint8_t value;
};

// The 25 register writes that put `voice` into FM channel `channel` (0-2):
// each operator's DT/MUL, TL, KS/AR, DR, SR and SL/RR, then the feedback and
// connection; the carriers' TL lowered by `carrier_drop` steps (at most to
// 127). As the driver writes them when a channel takes a voice.
std::array<OpnRegister, 25> opn_voice_registers(uint8_t channel, const OpnVoice& voice,
                                                int carrier_drop);

class FmDriver {
public:
    // The driver's resident code: the entry's segment, and the signature
    // two bytes past the entry.
    static constexpr uint16_t kSegment = 0x0600;
    static constexpr char kSignature[] = "GXDRV";
    // After a stop, the voices fade out within this long; then the status
    // says the song has stopped.
    static constexpr double kStopFadeSeconds = 0.02;
    // A volume step below 15 lowers a voice's carriers by this many steps
    // of total level (0.75 dB each).
    static constexpr int kTlPerVolumeStep = 2;
    // Voices 0-2 on the FM channels, 3-5 on the SSG's channels A-C.
    static constexpr int kVoices = 6;
    static constexpr int kFmVoices = 3;

    // Installs the driver on `machine`'s interrupt 50h.
    explicit FmDriver(Machine& machine);
    FmDriver(const FmDriver&) = delete;
    FmDriver& operator=(const FmDriver&) = delete;

    void set_note_sink(std::function<void(const FmNoteEvent&)> sink) { sink_ = std::move(sink); }

    // A call the driver answers; the machine's recorder, when one is
    // attached, keeps every one.
    using Call = Recorder::FmCall;
    // Told, in one English line, what is wrong with GXP data the driver
    // refuses (where, and why).
    void set_message_sink(std::function<void(const std::string&)> sink) {
        message_sink_ = std::move(sink);
    }
    // Called at every call before the driver answers it: the MIDI file's
    // markers, and tests.
    void set_call_hook(std::function<void(const Call&)> hook) { hook_ = std::move(hook); }

    bool has_data() const { return data_.has_value(); }
    bool sounding() const { return sounding_; }

private:
    void service(SysRegs& r);
    void play(int song);
    void stop(bool fade);
    void step();
    void schedule();
    void emit(FmNoteEvent::Kind kind, int voice, const GxpNote* note);

    // The chip, through the board's ports.
    void chip(uint8_t reg, uint8_t value);
    void silence_chip();
    void release_fast();
    void key_on(int voice, const GxpNote& note);
    void key_off(int voice);
    void load_voice(int channel, uint8_t instrument, uint8_t volume);

    Machine& m_;
    std::function<void(const FmNoteEvent&)> sink_;
    std::function<void(const Call&)> hook_;
    std::function<void(const std::string&)> message_sink_;
    std::optional<GxpData> data_;
    int song_ = 0;  // 1.. while playing, 0 otherwise
    bool sounding_ = false;
    uint64_t generation_ = 0;  // events of an earlier play or stop do nothing
    uint64_t song_start_ = 0;
    struct VoicePos {
        size_t index = 0;
        uint64_t next = 0;  // tick at which the current note ends
        bool done = false;
    };
    VoicePos pos_[kVoices];
    // What each FM channel holds: the instrument and volume loaded (-1:
    // none, or its release cut short by a stop).
    int loaded_[3] = {-1, -1, -1};
    uint8_t mixer_ = 0;  // the SSG's mixer as last written
};

}  // namespace host
