// The chip's output at 48 kHz: a polyphase windowed-sinc filter over the
// 2,496,000 Hz grid both rates lie on.
//
// Output n's instant on the grid is t = 52 n - 52 kDelaySamples; its newest
// input is m = floor((t + H) / 45), H = 45 kTaps / 2 the filter's half-width,
// and its phase p = t + H - 45 m (0..44). Input m - k lies H - p - 45 k ticks
// from the output's instant, k = 0 .. kTaps - 1, so the phase picks one row
// of weights for the kTaps inputs up to m. From one output to the next t
// grows by 52 = 45 + 7: the newest input by one and the phase by 7, or by two
// and 7 - 45, without dividing.
#include "front/sound/resample.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>

#include "system/host/kaiser.h"

namespace front {

namespace {

constexpr int64_t kInputTicks = ChipResampler::kInputTicks;
constexpr int64_t kOutputTicks = ChipResampler::kOutputTicks;
constexpr size_t kTaps = ChipResampler::kTaps;
constexpr size_t kPhases = ChipResampler::kPhases;
// The filter's half-width in grid ticks, and the output delay in them.
constexpr int64_t kHalfWidth = kInputTicks * static_cast<int64_t>(kTaps) / 2;
constexpr int64_t kDelayTicks = 1638;
static_assert(kDelayTicks == ChipResampler::kDelaySamples * kOutputTicks);
static_assert(kTaps % 8 == 0);

// The low-pass: cut off at half the chip's rate (-6 dB), one input period a
// zero of the sinc, under a Kaiser window of the filter's whole width.
constexpr double kKaiserBeta = 10.0;

// Row p: the weights of the inputs m - kTaps + 1 .. m (oldest first) for an
// output of phase p, each row adding up to exactly 1 so that a steady input
// comes out unchanged at every phase.
struct Table {
    alignas(32) std::array<std::array<float, kTaps>, kPhases> rows;
};

Table build_table() {
    const double i0_beta = host::bessel_i0(kKaiserBeta);
    Table table{};
    for (size_t p = 0; p < kPhases; ++p) {
        std::array<double, kTaps> row{};
        double sum = 0.0;
        for (size_t j = 0; j < kTaps; ++j) {
            // Ticks from the output's instant to input m - (kTaps - 1 - j).
            const auto d = static_cast<double>(kHalfWidth - static_cast<int64_t>(p) -
                                               kInputTicks * static_cast<int64_t>(kTaps - 1 - j));
            const double x = d / kInputTicks;
            const double sinc =
                x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double r = d / kHalfWidth;
            const double window =
                host::bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0_beta;
            row[j] = sinc * window;
            sum += row[j];
        }
        for (size_t j = 0; j < kTaps; ++j) {
            table.rows[p][j] = static_cast<float>(row[j] / sum);
        }
    }
    return table;
}

const Table& table() {
    static const Table built = build_table();
    return built;
}

// floor(a / b) for b > 0.
int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

// The newest input of output n.
int64_t newest_input(uint64_t n) {
    return floor_div(static_cast<int64_t>(n) * kOutputTicks - kDelayTicks + kHalfWidth,
                     kInputTicks);
}

// Four floats as one value, each operation lane by lane: the compiler keeps
// it in a vector register where the machine has them, as it could not be
// relied on to find in the loops over the taps.
typedef float Lanes __attribute__((vector_size(4 * sizeof(float))));

Lanes lanes_at(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The sum of the kTaps products x[j] h[j]: eight partial sums (j mod 8),
// then added pairwise in a fixed order, the same result wherever it is used.
float dot(const float* __restrict x, const float* __restrict h) {
    Lanes low = lanes_at(x) * lanes_at(h);
    Lanes high = lanes_at(x + 4) * lanes_at(h + 4);
    for (size_t j = 8; j < kTaps; j += 8) {
        low += lanes_at(x + j) * lanes_at(h + j);
        high += lanes_at(x + j + 4) * lanes_at(h + j + 4);
    }
    const Lanes sum = low + high;
    return (sum[0] + sum[2]) + (sum[1] + sum[3]);
}

// Outputs out[0 .. count - 1] from the inputs from `inputs` on (index 0 the
// input `base`), stepping the newest input and the phase from one to the next.
void filter(const float* __restrict inputs, int64_t base, float* __restrict out, size_t count,
            int64_t& newest, uint32_t& phase) {
    const auto& rows = table().rows;
    int64_t m = newest;
    uint32_t p = phase;
    for (size_t i = 0; i < count; ++i) {
        out[i] = dot(inputs + (m - static_cast<int64_t>(kTaps) + 1 - base), rows[p].data());
        p += kOutputTicks - kInputTicks;
        m += 1;
        if (p >= kPhases) {
            p -= kPhases;
            m += 1;
        }
    }
    newest = m;
    phase = p;
}

}  // namespace

ChipResampler::ChipResampler() {
    table();
    // The silence before the first input, back to the oldest input of output 0.
    base_ = std::min<int64_t>(0, newest_input(0) - static_cast<int64_t>(kTaps) + 1);
    buffer_.assign(static_cast<size_t>(-base_), 0.0f);
    scanned_ = 0;
    last_sound_ = base_ - 1;
    locate(0);
}

uint64_t ChipResampler::inputs_needed_for(uint64_t outputs) {
    if (outputs == 0) {
        return 0;
    }
    return static_cast<uint64_t>(std::max<int64_t>(0, newest_input(outputs - 1) + 1));
}

float* ChipResampler::input_space(size_t count) {
    const size_t at = buffer_.size();
    buffer_.resize(at + count);
    return buffer_.data() + at;
}

void ChipResampler::push(std::span<const float> inputs) {
    std::copy(inputs.begin(), inputs.end(), input_space(inputs.size()));
}

void ChipResampler::locate(uint64_t output) {
    next_ = output;
    newest_ = newest_input(output);
    phase_ = static_cast<uint32_t>(static_cast<int64_t>(output) * kOutputTicks - kDelayTicks +
                                   kHalfWidth - newest_ * kInputTicks);
}

// A float's bits (the web build's library has no std::bit_cast).
static uint32_t float_bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Finds the last input not zero among those handed over since the last look,
// from the newest back, a block of them at once while they are silent.
void ChipResampler::scan_for_sound() {
    constexpr int64_t kBlock = 16;
    const int64_t end = base_ + pushed_in_buffer();
    const auto bits = [&](int64_t m) {
        return float_bits(buffer_[static_cast<size_t>(m - base_)]) & 0x7fffffffu;
    };
    int64_t m = end;
    while (m - kBlock >= scanned_) {
        const float* block = buffer_.data() + (m - kBlock - base_);
        uint32_t any = 0;
        for (int64_t i = 0; i < kBlock; ++i) {
            any |= float_bits(block[i]);
        }
        if ((any & 0x7fffffffu) != 0) {
            break;
        }
        m -= kBlock;
    }
    for (--m; m >= scanned_; --m) {
        if (bits(m) != 0) {
            last_sound_ = m;
            break;
        }
    }
    scanned_ = end;
}

void ChipResampler::emit_until(uint64_t end, Samples& out) {
    if (end <= next_) {
        return;
    }
    assert(inputs_pushed() >= inputs_needed_for(end));
    scan_for_sound();
    // The outputs whose oldest input is no later than the last one with
    // sound are filtered; the rest, every input of theirs silent, are zeros.
    // Output n's oldest input is newest_input(n) - kTaps + 1, above L from
    // n = ceil((45 (L + kTaps) + 52 kDelaySamples - H) / 52) on.
    const int64_t reach =
        (last_sound_ + static_cast<int64_t>(kTaps)) * kInputTicks + kDelayTicks - kHalfWidth;
    const int64_t silent_from =
        std::max<int64_t>(0, floor_div(reach + kOutputTicks - 1, kOutputTicks));
    const uint64_t filtered_end = std::clamp(static_cast<uint64_t>(silent_from), next_, end);
    const size_t first = out.size();
    out.resize(first + static_cast<size_t>(end - next_));
    const size_t filtered = static_cast<size_t>(filtered_end - next_);
    filter(buffer_.data(), base_, out.data() + first, filtered, newest_, phase_);
    std::fill(out.data() + first + filtered, out.data() + out.size(), 0.0f);
    locate(end);
    // Inputs older than the next output's oldest are no longer needed.
    const int64_t keep_from =
        std::min(newest_ - static_cast<int64_t>(kTaps) + 1, base_ + pushed_in_buffer());
    if (keep_from > base_) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + (keep_from - base_));
        base_ = keep_from;
    }
}

}  // namespace front
