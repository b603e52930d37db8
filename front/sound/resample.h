// The FM chip's output brought to the sound's rate: samples at the chip's
// own rate, 3,993,600 / 72 = 55,466.67 Hz, turned into 48,000 Hz,
// band-limited.
//
// The two rates are exactly 52 : 45 apart, so both lie on one grid of
// 2,496,000 ticks a second: input sample m at tick 45 m, output sample n at
// tick 52 n. Each output is a weighted sum of the kTaps inputs around its
// instant, the weights one of 45 phases of a Kaiser-windowed sinc low-pass
// on that grid (the phase is the output's offset from the input before it,
// 0..44 ticks). The low-pass is cut off at half the chip's rate: flat to
// within 0.0003 dB up to 20 kHz, 100 dB down from 35,467 Hz on, where the
// first image of a 20 kHz tone lies, so that every image and alias of a tone
// below 20 kHz comes out more than 90 dB below it.
// What the chip makes between 24 and 27.7 kHz passes in part and folds to
// between 20.3 and 24 kHz, out of hearing.
//
// Time: output n stands for the instant (n - kDelaySamples) / 48000, input m
// for m * 72 / 3,993,600, both counted from the chip's first sample; before
// it the input is silent. The delay is the beeper's (BeeperSynth::
// kDelaySamples), so the two syntheses' samples line up as they are. Output n
// depends on inputs up to inputs_needed_for(n + 1) - 1 only: the caller runs
// the chip that far, hands the inputs over, and takes the outputs.
//
// The output is the same, sample for sample, whatever the chunking of the
// calls. A stretch whose inputs and filter history are all zero comes out as
// zeros without being filtered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "front/sound/samples.h"

namespace front {

class ChipResampler {
public:
    // Grid ticks per input sample and per output sample: the rates' ratio,
    // 48,000 : 55,466.67 = 45 : 52.
    static constexpr uint32_t kInputTicks = 45;
    static constexpr uint32_t kOutputTicks = 52;
    // The phases of the filter (one per tick between two inputs), and the
    // inputs each output is made of.
    static constexpr uint32_t kPhases = kInputTicks;
    static constexpr uint32_t kTaps = 24;
    // What is heard at output n is the input around the instant
    // n - kDelaySamples outputs after the start: the beeper's delay.
    static constexpr double kDelaySamples = 31.5;
    static constexpr uint32_t kOutputRate = 48000;

    ChipResampler();

    // The number of inputs, from the first, that outputs 0 .. outputs - 1
    // depend on.
    static uint64_t inputs_needed_for(uint64_t outputs);

    // Room for the next `count` inputs, counted as handed over: the caller
    // writes all of them before its next call.
    float* input_space(size_t count);
    // Hands over the next inputs.
    void push(std::span<const float> inputs);

    // Appends outputs up to index `end` (exclusive; no earlier than the last
    // call's) to `out`. At least inputs_needed_for(end) inputs have been
    // handed over.
    void emit_until(uint64_t end, Samples& out);

    uint64_t inputs_pushed() const { return static_cast<uint64_t>(base_ + pushed_in_buffer()); }
    uint64_t outputs_emitted() const { return next_; }

private:
    int64_t pushed_in_buffer() const { return static_cast<int64_t>(buffer_.size()); }
    void locate(uint64_t output);
    void scan_for_sound();

    // Inputs from index base_ on (negative indices: the silence before the
    // first, which the first outputs reach back into).
    std::vector<float> buffer_;
    int64_t base_ = 0;
    int64_t scanned_ = 0;     // inputs before this one have been looked at for sound
    int64_t last_sound_ = 0;  // the last input looked at that is not zero (or below base_)

    // The next output, the newest input it takes and its phase (ticks from
    // its instant to that input's, counted back from half the filter's width).
    uint64_t next_ = 0;
    int64_t newest_ = 0;
    uint32_t phase_ = 0;
};

}  // namespace front
