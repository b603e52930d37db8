// The beeper as a listener hears it: the speaker's level over time, given as
// segments in the tone clock, turned into band-limited samples.
//
// What is heard is the cone's motion around its rest position. An audible
// square wave swings around its own mean (high: 1 - mean, low: -mean); a held
// level (the gate closed, or open on an output that stays high) and a square
// wave above hearing (the rests: divisors such as 25, 12 or 1) leave the cone
// at rest. So rests are silent, and a tone's start and end, from rest to the
// wave and back, are steps no larger than the wave's own.
//
// Every change of position (each edge of an audible square wave, each change
// of segment) is added as a band-limited step at its exact time, so pitches
// are exact and nothing aliases. A 10 Hz DC blocker stays on the output, so
// the rounding errors of the summed steps die away. Edges are generated per segment from
// its period, only for audible segments; the work grows with the number of
// edges and samples, never with the number of clock ticks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "front/sound/samples.h"

namespace front {

// From tick `start` of the tone clock on, until the next segment's start, the
// speaker's level is either constant (`period` 0: `level`, 0 while the gate
// is closed, 1 for a gated-on counter output that stays high) or the counter's
// square wave of `period` ticks (1..65536; a divisor of 0 is 65536): high for
// ceil(period/2) ticks, then low for floor(period/2), with rising edges at
// `phase + k * period` for every whole k (`phase` may lie before or after
// `start`).
struct ToneSegment {
    uint64_t start = 0;
    uint32_t period = 0;
    uint64_t phase = 0;
    uint8_t level = 0;  // used when `period` is 0
};

// Turns a sequence of segments into samples at `sample_rate`. Before the first
// segment the level is 0 (gate closed).
//
// Time: sample n stands for the instant n / sample_rate, tick t for
// t / clock_hz, both counted from tick 0, in exact integer arithmetic: after
// render_until(t), exactly ceil(t * sample_rate / clock_hz) samples have come
// out, however long the run. What is heard at sample n is the level around
// n - kDelaySamples (the band-limiting filter's delay, about 0.7 ms).
//
// The output is the same, sample for sample, for a given segment sequence
// whatever the chunking of render_until() calls and wherever the begin()
// calls fall between them.
class BeeperSynth {
public:
    // Square waves above this frequency leave the cone at rest.
    static constexpr double kAudibleLimitHz = 20000.0;
    // The band-limited step's midpoint lies this many samples after the edge.
    static constexpr double kDelaySamples = 31.5;
    // A square wave's swing of 1 comes out as about +-0.26, with its edges'
    // ringing below +-0.32 (the lowest notes, whose flat tops the DC blocker
    // tilts, up to 0.4); no start or end of a tone is larger. At this scale
    // a song on the beeper is as loud as a song of the FM voices
    // (FmSynth::kVoicePeak): the loudest second of either near -12 dBFS,
    // before the volume.
    static constexpr float kOutputScale = 0.51f;
    // Corner of the DC-blocking high-pass.
    static constexpr double kHighPassHz = 10.0;

    // `clock_hz`: the tone clock (2,457,600, 1,996,800 or 1,193,180).
    // `sample_rate`: 8,000..192,000.
    explicit BeeperSynth(uint32_t clock_hz, uint32_t sample_rate = 48000);

    // A new segment from `segment.start` on. Starts are non-decreasing and no
    // earlier than the last tick given to render_until() (an earlier start is
    // taken as that tick). Takes effect when rendering reaches its start.
    void begin(const ToneSegment& segment);

    // Appends the samples for the instants before `tick` (no earlier than the
    // last call's tick) to `out`.
    void render_until(uint64_t tick, Samples& out);

    uint64_t rendered_tick() const { return now_; }
    uint64_t samples_rendered() const { return emitted_; }
    uint32_t clock_hz() const { return clock_; }
    uint32_t sample_rate() const { return rate_; }

    // The number of samples for the instants before `tick`.
    uint64_t samples_before(uint64_t tick) const {
        return front::samples_before(tick, clock_, rate_);
    }

private:
    // How the current segment sounds.
    enum class Kind { constant, square };

    void start_segment(const ToneSegment& segment);
    void add_edges_until(uint64_t tick);
    void add_step(float amplitude);
    void emit_until(uint64_t sample_end, Samples& out);
    void locate(uint64_t tick);

    uint32_t clock_;
    uint32_t rate_;
    double phase_scale_;            // table phases per unit of remainder: kPhases / clock_
    std::array<float, 4> decay_{};  // the DC blocker's pole R, R^2, R^3, R^4 (a block's)

    // The current segment.
    Kind kind_ = Kind::constant;
    float level_ = 0.0f;       // the cone's position now, around its rest at 0
    bool high_ = false;        // square: the counter's output is high
    float high_level_ = 0.0f;  // square: the position while high, 1 - mean
    float low_level_ = 0.0f;   // square: the position while low, -mean
    uint64_t next_edge_ = 0;   // square: tick of the next edge
    uint32_t high_ticks_ = 0;  // square: ceil(period / 2)
    uint32_t low_ticks_ = 0;   // square: floor(period / 2)

    // Where the next edge falls in samples: floor(tick * rate / clock) and the
    // remainder of that division, kept exactly.
    uint64_t edge_sample_ = 0;
    uint64_t edge_remainder_ = 0;
    // The sample position of the high and low spans of the square wave, as
    // whole samples and remainder, to step from edge to edge without dividing.
    uint64_t high_samples_ = 0, high_remainder_ = 0;
    uint64_t low_samples_ = 0, low_remainder_ = 0;

    std::vector<ToneSegment> pending_;  // segments not yet started, oldest first
    size_t pending_head_ = 0;

    uint64_t now_ = 0;        // every edge before this tick has been added
    uint64_t emitted_ = 0;    // samples handed out
    uint64_t acc_base_ = 0;   // acc_[0] is this sample: emitted_ rounded down to a block
    std::vector<float> acc_;  // band-limited level differences per sample, from acc_base_
    size_t acc_used_ = 0;     // acc_ is zero from here on
    float out_ = 0.0f;        // the DC blocker's output at the end of the block before acc_base_
};

}  // namespace front
