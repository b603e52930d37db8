// Spectra of rendered sound: a radix-2 FFT under a Blackman-Harris window.
#include "tests/spectrum.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

namespace test {

namespace {

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(x[i], x[j]);
        }
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const auto w = std::polar(1.0, angle * static_cast<double>(k));
                const auto a = x[i + k];
                const auto b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

}  // namespace

std::vector<double> power_spectrum(std::span<const float> samples, size_t first, size_t n) {
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double p = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        x[i] = samples[first + i] * w;
    }
    fft(x);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        power[k] = std::norm(x[k]);
    }
    return power;
}

double out_of_harmonics_db(std::span<const float> samples, size_t first, size_t n, double f0,
                           double sample_rate, double below_hz) {
    constexpr double kLobe = 8.0;
    const auto power = power_spectrum(samples, first, n);
    const double bin_hz = sample_rate / static_cast<double>(n);
    double fundamental = 0.0;
    double rest = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double f = static_cast<double>(k) * bin_hz;
        const double h = std::round(f / f0);
        const double distance = std::fabs(f - h * f0) / bin_hz;
        if (h == 1.0 && distance <= kLobe) {
            fundamental += power[k];
        } else if (distance > kLobe && f < below_hz) {
            rest += power[k];
        }
    }
    return 10.0 * std::log10(rest / fundamental);
}

}  // namespace test
