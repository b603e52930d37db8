// Band-limited synthesis of the beeper: each level change is a step whose
// shape is a windowed-sinc integral, taken from a table at the change's
// sub-sample time, and the samples are the sum of all steps.
//
// The sum is kept as per-sample differences (each step adds its band-limited
// impulse, the step's difference from sample to sample) and integrated on the
// way out. The DC blocker y[n] = x[n] - x[n-1] + R y[n-1] applied to that
// integral x is the same as a leaky sum of the differences, y[n] = d[n] +
// R y[n-1]: integration and high-pass are one recurrence, and rounding errors
// die away instead of piling up.
#include "front/sound/synth.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

#include "system/host/kaiser.h"

namespace front {

namespace {

// The band-limited step: the integral of a Kaiser-windowed sinc kWidth samples
// wide, cut off at kCutoff of the sample rate. Flat to within 0.1 dB up to
// 0.417 (20 kHz at 48 kHz), at least 95 dB down from half the sample rate on,
// so that what would fold back is gone before it folds.
constexpr int kTaps = 64;               // samples one step touches
constexpr int kWidth = kTaps - 1;       // the window's width in samples
constexpr int kPhases = 256;            // table rows per sample; interpolated between
constexpr double kCutoff = 0.45;        // cycles per sample at -6 dB
constexpr double kKaiserBeta = 9.5;     // side lobes about -95 dB
constexpr size_t kPieceSamples = 4096;  // most samples rendered between two reads
constexpr uint64_t kBlock = 4;          // samples the output recurrence takes at once
constexpr uint64_t kFlushEvery = 1024;  // samples between checks for a dying tail
constexpr float kFlushBelow = 1e-20f;   // a tail this small is set to 0 (no denormals)

static_assert(kWidth / 2.0 == BeeperSynth::kDelaySamples);

// The band-limited impulse at x = m h samples after the start of the window,
// for m = 0 .. points - 1, the last point at the window's end; `i0_beta` is
// host::bessel_i0(kKaiserBeta). The window is symmetric about its middle: a point
// of the second half whose Bessel argument comes out the same as its
// mirror's (most do, to the last bit) takes the window found there.
std::vector<double> impulse_on_grid(int points, double h, double i0_beta) {
    std::vector<double> argument(static_cast<size_t>(points), -1.0);
    std::vector<double> window(static_cast<size_t>(points), 0.0);
    std::vector<double> impulse(static_cast<size_t>(points), 0.0);
    for (int m = 0; m < points; ++m) {
        const double x = m * h;
        if (x <= 0.0 || x >= kWidth) {
            continue;
        }
        const double u = x - kWidth / 2.0;
        const double arg = 2.0 * std::numbers::pi * kCutoff * u;
        const double sinc = u == 0.0 ? 1.0 : std::sin(arg) / arg;
        const double r = 2.0 * x / kWidth - 1.0;
        const auto at = static_cast<size_t>(m);
        const auto mirror = static_cast<size_t>(points - 1 - m);
        argument[at] = kKaiserBeta * std::sqrt(1.0 - r * r);
        window[at] = mirror < at && argument[mirror] == argument[at]
                         ? window[mirror]
                         : host::bessel_i0(argument[at]) / i0_beta;
        impulse[at] = 2.0 * kCutoff * sinc * window[at];
    }
    return impulse;
}

// Per phase i (the edge at i / kPhases of a sample after a sample instant):
// the step's difference from sample to sample over the kTaps samples after
// the edge, and next to it the change of each to the next phase, for linear
// interpolation between phases.
struct StepTable {
    struct Row {
        std::array<float, kTaps> delta;
        std::array<float, kTaps> slope;
    };
    std::array<Row, kPhases> rows;
};

StepTable build_step_table() {
    // The step S(x) at x = k / kPhases, by Simpson's rule over the impulse
    // sampled at half that spacing.
    constexpr int kGrid = kWidth * kPhases;
    const double i0_beta = host::bessel_i0(kKaiserBeta);
    const double h = 0.5 / kPhases;
    const std::vector<double> impulse = impulse_on_grid(2 * kGrid + 1, h, i0_beta);
    std::vector<double> step(kGrid + 1);
    double sum = 0.0;
    for (size_t k = 0; k < kGrid; ++k) {
        sum += h / 3.0 * (impulse[2 * k] + 4.0 * impulse[2 * k + 1] + impulse[2 * k + 2]);
        step[k + 1] = sum;
    }
    // Exactly 1 at the end, so each row adds up to one whole step.
    for (double& v : step) {
        v /= sum;
    }
    auto at = [&](int k) { return k <= 0 ? 0.0 : k >= kGrid ? 1.0 : step[static_cast<size_t>(k)]; };
    // Difference at sample j after the edge, for the edge at phase i: the
    // step at sample j + 1 (counted from the sample instant before the edge)
    // less the step at sample j.
    auto delta = [&](int i, int j) { return at((j + 1) * kPhases - i) - at(j * kPhases - i); };

    StepTable table{};
    for (int i = 0; i < kPhases; ++i) {
        auto& row = table.rows[static_cast<size_t>(i)];
        for (int j = 0; j < kTaps; ++j) {
            const double d = delta(i, j);
            row.delta[static_cast<size_t>(j)] = static_cast<float>(d);
            row.slope[static_cast<size_t>(j)] = static_cast<float>(delta(i + 1, j) - d);
        }
    }
    return table;
}

const StepTable& step_table() {
    static const StepTable table = build_step_table();
    return table;
}

// acc[j] += amplitude * delta[j] + by_slope * slope[j] for the kTaps taps.
void add_row(float* __restrict acc, const float* __restrict delta, const float* __restrict slope,
             float amplitude, float by_slope) {
    for (int j = 0; j < kTaps; ++j) {
        acc[j] += amplitude * delta[j] + by_slope * slope[j];
    }
}

}  // namespace

BeeperSynth::BeeperSynth(uint32_t clock_hz, uint32_t sample_rate)
    : clock_(clock_hz),
      rate_(std::clamp<uint32_t>(sample_rate, 8000, 192000)),
      phase_scale_(static_cast<double>(kPhases) / clock_hz),
      acc_(kPieceSamples + 2 * kTaps + 2 * kBlock, 0.0f) {
    // The DC blocker's pole and its powers, for four samples at once.
    const double pole = std::exp(-2.0 * std::numbers::pi * kHighPassHz / rate_);
    for (size_t k = 0; k < decay_.size(); ++k) {
        decay_[k] = static_cast<float>(std::pow(pole, static_cast<double>(k + 1)));
    }
    assert(clock_hz > 0);
    assert(sample_rate == rate_);
    step_table();
}

void BeeperSynth::begin(const ToneSegment& segment) {
    assert(segment.start >= now_);
    assert(pending_head_ == pending_.size() || segment.start >= pending_.back().start);
    uint64_t start = std::max(segment.start, now_);
    if (pending_head_ < pending_.size()) {
        start = std::max(start, pending_.back().start);
    } else {
        pending_.clear();
        pending_head_ = 0;
    }
    // The start is set in place: a copy changed and then copied again would
    // be read back whole from where only its start was just written.
    pending_.push_back(segment);
    pending_.back().start = start;
}

void BeeperSynth::render_until(uint64_t tick, Samples& out) {
    assert(tick >= now_);
    // Ticks in a piece short enough that its samples fit in acc_.
    const uint64_t piece_ticks = std::max<uint64_t>(1, kPieceSamples * clock_ / rate_);
    for (;;) {
        while (pending_head_ < pending_.size() && pending_[pending_head_].start <= now_) {
            start_segment(pending_[pending_head_]);
            ++pending_head_;
        }
        if (now_ >= tick) {
            break;
        }
        uint64_t stop = std::min(tick, now_ + piece_ticks);
        if (pending_head_ < pending_.size()) {
            stop = std::min(stop, pending_[pending_head_].start);
        }
        add_edges_until(stop);
        emit_until(samples_before(stop), out);
        now_ = stop;
    }
    if (pending_head_ == pending_.size()) {
        pending_.clear();
        pending_head_ = 0;
    }
}

// The sample position of `tick`, split into whole samples and the remainder
// (in 1 / clock_ of a sample).
void BeeperSynth::locate(uint64_t tick) {
    const uint64_t whole = tick / clock_;
    const uint64_t part = tick % clock_ * rate_;
    edge_sample_ = whole * rate_ + part / clock_;
    edge_remainder_ = part % clock_;
}

void BeeperSynth::start_segment(const ToneSegment& segment) {
    const uint64_t start = now_;  // the segment's start, clamped to the rendered time
    // A held level, or a wave above hearing, leaves the cone at rest. A
    // wave that follows a wave takes over from it at once; from rest, the
    // cone moves at the wave's first edge.
    const bool swinging = kind_ == Kind::square;
    float level = 0.0f;
    kind_ = Kind::constant;
    const uint32_t period = segment.period;
    const double audible_limit = std::min(kAudibleLimitHz, rate_ * (20000.0 / 48000.0));
    if (period >= 2 && clock_ <= audible_limit * period) {
        kind_ = Kind::square;
        const uint32_t high = (period + 1) / 2;
        high_ticks_ = high;
        low_ticks_ = period / 2;
        // The wave swings around its mean: high for high / period of the time.
        const float mean = static_cast<float>(static_cast<double>(high) / period);
        high_level_ = 1.0f - mean;
        low_level_ = -mean;
        const uint64_t offset = (start % period + period - segment.phase % period) % period;
        high_ = offset < high;
        if (swinging) {
            level = high_ ? high_level_ : low_level_;
        }
        next_edge_ = start + (high_ ? high - offset : period - offset);
        const uint64_t high_span = uint64_t{high_ticks_} * rate_;
        const uint64_t low_span = uint64_t{low_ticks_} * rate_;
        high_samples_ = high_span / clock_;
        high_remainder_ = high_span % clock_;
        low_samples_ = low_span / clock_;
        low_remainder_ = low_span % clock_;
    }
    if (level != level_) {
        locate(start);
        add_step((level - level_) * kOutputScale);
        level_ = level;
    }
    if (kind_ == Kind::square) {
        locate(next_edge_);
    }
}

// Adds the edges of the current square wave that fall before `tick`.
void BeeperSynth::add_edges_until(uint64_t tick) {
    if (kind_ != Kind::square) {
        return;
    }
    while (next_edge_ < tick) {
        const bool rising = !high_;
        const float level = rising ? high_level_ : low_level_;
        add_step((level - level_) * kOutputScale);
        high_ = rising;
        level_ = level;
        // A rising edge starts the high span, a falling one the low span.
        next_edge_ += rising ? high_ticks_ : low_ticks_;
        edge_sample_ += rising ? high_samples_ : low_samples_;
        edge_remainder_ += rising ? high_remainder_ : low_remainder_;
        if (edge_remainder_ >= clock_) {
            edge_remainder_ -= clock_;
            ++edge_sample_;
        }
    }
}

// Adds a band-limited step of `amplitude` at the located edge position.
void BeeperSynth::add_step(float amplitude) {
    // (The remainder is below the clock rate, so it converts as a signed number.)
    const double phase = static_cast<double>(static_cast<int64_t>(edge_remainder_)) * phase_scale_;
    const int row_index = static_cast<int>(phase);
    assert(row_index >= 0 && row_index < kPhases);
    const float fraction = static_cast<float>(phase - row_index);
    const auto& row = step_table().rows[static_cast<size_t>(row_index)];
    // The step starts at the sample after the edge's sample instant; that
    // sample has not been emitted, since edges come no earlier than now_.
    assert(edge_sample_ + 1 >= emitted_);
    const size_t first = static_cast<size_t>(edge_sample_ + 1 - acc_base_);
    assert(first + kTaps <= acc_.size());
    add_row(acc_.data() + first, row.delta.data(), row.slope.data(), amplitude,
            amplitude * fraction);
    acc_used_ = std::max(acc_used_, first + kTaps);
}

// Integrates and high-passes the differences of the samples before
// `sample_end` and appends them to `out`.
//
// The recurrence runs on blocks of four samples that start at multiples of
// four: within a block each output is R^(k+1) Y + P_k, from the output Y
// before the block and the block's own leaky prefix sums P_k (P_0 = d_0,
// P_k = P_(k-1) R + d_k), so only Y -> R^4 Y + P_3 is a chain from block to
// block. A block cut by the end of a call keeps its start (Y and its
// differences) and is worked out again, the same way, by the next call:
// every sample is computed the same whatever the chunking. The differences
// are set to 0 as a block is finished, so the accumulator is clear behind
// the outputs without a pass of its own.
void BeeperSynth::emit_until(uint64_t sample_end, Samples& out) {
    if (sample_end <= emitted_) {
        return;
    }
    const float r = decay_[0];
    float y = out_;
    uint64_t n = emitted_;
    const size_t first = out.size();
    // Unfilled: every sample is written below.
    out.resize(first + static_cast<size_t>(sample_end - emitted_));
    float* const to = out.data() + first - emitted_;  // to[n] is sample n
    float* const acc = acc_.data();
    const uint64_t zero_from = acc_base_ + acc_used_;  // acc_ is zero from this sample on
    while (n < sample_end) {
        const uint64_t block = n - n % kBlock;
        if (y == 0.0f && block >= zero_from) {
            // No differences and no tail: silence stays silence.
            std::fill(to + n, to + sample_end, 0.0f);
            break;
        }
        float* const d = acc + (block - acc_base_);
        float sums[kBlock];
        sums[0] = d[0];
        for (size_t k = 1; k < kBlock; ++k) {
            sums[k] = sums[k - 1] * r + d[k];
        }
        float outputs[kBlock];
        for (size_t k = 0; k < kBlock; ++k) {
            outputs[k] = y * decay_[k] + sums[k];
        }
        if (n != block || sample_end < block + kBlock) {
            // A block cut by the start or the end of the call.
            const uint64_t stop = std::min(sample_end, block + kBlock);
            std::copy(outputs + (n - block), outputs + (stop - block), to + n);
            n = stop;
            if (n < block + kBlock) {
                break;  // the rest of the block comes with the next call
            }
        } else {
            std::copy(outputs, outputs + kBlock, to + n);
            n += kBlock;
        }
        std::fill(d, d + kBlock, 0.0f);
        y = y * decay_[kBlock - 1] + sums[kBlock - 1];
        // A tail too small to hear is cut at fixed sample numbers, before it
        // runs into denormals.
        if (n % kFlushEvery == 0 && std::fabs(y) < kFlushBelow) {
            y = 0.0f;
        }
    }
    out_ = y;
    emitted_ = sample_end;

    // Keep the differences from the block that holds the next sample on.
    // Those before it were set to 0 as they were read.
    const uint64_t new_base = sample_end - sample_end % kBlock;
    const size_t drop = static_cast<size_t>(new_base - acc_base_);
    acc_base_ = new_base;
    if (drop == 0) {
        return;
    }
    if (drop < acc_used_) {
        std::copy(acc + drop, acc + acc_used_, acc);
        std::fill(acc + std::max(drop, acc_used_ - drop), acc + acc_used_, 0.0f);
        acc_used_ -= drop;
    } else {
        acc_used_ = 0;
    }
}

}  // namespace front
