// The FM board's sound chip, a YM2203 (OPN), as its output sounds: three FM
// channels of four operators each and three square-wave (SSG) channels with
// noise and an envelope, made from its register writes at the chip's own
// rate. The board around it (its ports, timers A and B, the status register
// and the interrupt line) is system/host/fmboard.h; this is the part that
// makes the sound, fed the same writes in the same order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

namespace opn {
struct Tables;
}

// One register write of the chip, at tick `tick` of the tone clock: what the
// board passes on, in time order, to the sound's synthesis and to a VGM file.
struct OpnWrite {
    uint64_t tick;
    uint8_t reg;
    uint8_t value;
};

class Ym2203 {
public:
    // The FM board's master clock, and the clocks of it per output sample:
    // 3,993,600 / 72 = 55,466.67 samples a second.
    static constexpr uint32_t kMasterClockHz = 3993600;
    static constexpr uint32_t kClocksPerSample = 72;

    // The output's scale, a balance like the board's: one FM channel at full
    // level (TL 0) peaks at kFmChannelPeak (its 14 bits, clipped at the
    // channel's sum, times kFmChannelPeak / 8,192), so the three together stay
    // within 0.75; an SSG channel at level 15 swings between -kSsgChannelPeak
    // and +kSsgChannelPeak (centred, as the board's output capacitor hears it:
    // a channel held high, its tone and noise off, sits at +its level).
    static constexpr float kFmChannelPeak = 0.25f;
    static constexpr float kSsgChannelPeak = 0.125f;

    // The SSG's tones are band-limited: each edge of a square is a smooth
    // step reaching kSsgEdgeReach samples either side of the edge's instant,
    // so the SSG is heard that many samples after the FM channels (126 us),
    // and a square rings past its level by up to kSsgOvershoot of it: 8% by
    // one edge, up to 30% in the highest tones, whose edges' ringing adds up
    // (a square of its fundamental alone peaks at 4 / pi).
    static constexpr int kSsgEdgeReach = 7;
    static constexpr float kSsgOvershoot = 0.3f;

    explicit Ym2203(uint32_t master_clock_hz = kMasterClockHz);

    // As after the chip's reset: every register 0 (so every SSG level is 0),
    // every operator released and silent, the phases and counters at 0.
    void reset();
    // A write of `value` to register `reg` (00h-0Fh the SSG, 21h-B6h FM),
    // taking effect from the next sample generated. Timers A and B and the
    // prescaler (24h-26h, 27h but for channel 3's mode, 2Dh-2Fh) are the
    // board's: their values are kept and change nothing here.
    void write(uint8_t reg, uint8_t value);
    // The last value written to `reg`.
    uint8_t reg(uint8_t reg) const;

    // The output's sample rate: master_clock_hz / kClocksPerSample.
    double sample_rate() const { return double(master_clock_hz_) / kClocksPerSample; }

    // The next `count` output samples (FM and SSG added) at master_clock_hz /
    // kClocksPerSample: within 0.75 for the FM channels and 0.375 for the
    // SSG's (times 1 + kSsgOvershoot), 1.24 at the very most.
    void generate(float* out, size_t count);

    // Whether the next samples are exactly 0 until a write changes that:
    // every operator at rest at full attenuation, every SSG channel at level
    // 0 (or on an envelope that has ended at 0) and its last edges heard out.
    bool silent() const;

private:
    enum EgState : uint8_t { kAttack, kDecay, kSustain, kRelease };

    struct Operator {
        uint32_t phase = 0;      // 20 bits used: the top 10 index the sine
        uint32_t inc = 0;        // added every sample: F-number, block, DT, MUL
        int32_t att = 1023;      // the envelope's attenuation, 10 bits
        int32_t out_att = 4092;  // att + TL x 8 (at most 1,023), x 4: the power table's steps
        int32_t sl = 0;          // the sustain level, in att's steps
        EgState state = kRelease;
        uint32_t eg_mask = 0;  // the counter's bits that must be 0 for a step at this state's rate
        bool key = false;
        uint8_t rate[4] = {};  // per state, 0-63, with the key scale's share
        uint8_t dt = 0, mul = 0, tl = 0, ks = 0, ar = 0, dr = 0, sr = 0, rr = 0;

        bool idle() const { return state != kAttack && att >= 1023; }
    };

    struct Channel {
        Operator op[4];  // operators 1-4 as the connections number them
        uint16_t fnum = 0;
        uint8_t block = 0;
        uint8_t latch = 0;  // A4h-A6h: block and F-number's high bits, until the low byte
        uint8_t alg = 0;
        uint8_t fb = 0;
        int32_t fb_out[2] = {};  // operator 1's last two outputs
    };

    struct SsgTone {
        int32_t half = 32;  // master clocks per half period: 32 x period
        int32_t rem = 32;   // master clocks from the sample's start to the next toggle
        bool high = false;
    };

    void key(uint8_t value);
    void update_channel(int ch);
    void update_operator(int ch, int op);
    static void set_out_att(Operator& o);
    static void refresh_eg(Operator& o);
    static void eg_step(Operator& o, uint32_t counter);
    void run_fm(int32_t* acc, size_t n);
    void ssg_write(uint8_t reg, uint8_t value);
    void run_ssg(float* out, size_t n);
    static void run_tone(SsgTone& tone, float fixed, const float* env_amp, float* out, size_t n);
    int env_level() const;
    void advance_env(uint32_t steps);
    bool ssg_quiet() const;

    uint32_t master_clock_hz_;
    const opn::Tables* tables_;  // the log-sine and power tables, shared
    uint8_t regs_[256] = {};
    Channel ch_[3];
    bool ch3_special_ = false;
    uint16_t ch3_fnum_[3] = {};  // A8h-AAh with ACh-AEh: channel 3's operators 3, 1, 2
    uint8_t ch3_block_[3] = {};
    uint8_t ch3_latch_[3] = {};
    uint32_t eg_counter_ = 0;
    uint32_t eg_div_ = 0;  // samples since the envelope generator's last step (0-2)

    SsgTone tone_[3];
    int32_t noise_period_ = 64;  // master clocks per shift of the noise register
    int32_t noise_rem_ = 64;
    uint32_t lfsr_ = 1;
    int32_t env_period_ = 32;  // master clocks per envelope step
    int32_t env_rem_ = 32;
    uint32_t env_steps_ = 0;  // steps since the shape was written
    float ssg_amp_[32] = {};  // the level steps, times kSsgChannelPeak
    // The SSG's samples still to come that earlier ones have reached: the
    // kSsgEdgeReach samples delayed and the tails of the last edges.
    static constexpr size_t kSsgLine = 2 * kSsgEdgeReach + 2;
    float ssg_line_[kSsgLine] = {};
};

}  // namespace host
