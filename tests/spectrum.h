// Spectra of rendered sound for the tests: how much of a tone's energy lies
// off its harmonics.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace test {

// Power per bin, 0..n/2, of `n` samples (a power of two) from `first` under a
// 4-term Blackman-Harris window (side lobes below -92 dB).
std::vector<double> power_spectrum(std::span<const float> samples, size_t first, size_t n);

// The energy of `n` samples from `first` that is neither the fundamental
// `f0` nor one of its harmonics (nor DC), relative to the fundamental, in dB.
// Bins within 8 of a harmonic belong to it: the window's main lobe is 4 bins
// wide each side. Only bins below `below_hz` count.
double out_of_harmonics_db(std::span<const float> samples, size_t first, size_t n, double f0,
                           double sample_rate, double below_hz = 1e30);

}  // namespace test
