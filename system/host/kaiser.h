// The Kaiser window's Bessel function, for the band-limited filters of the
// sound: the chip's square-wave steps (system/host/ym2203.cpp), the FM
// resampler and the beeper's steps (front/sound/).
#pragma once

namespace host {

// The modified Bessel function of the first kind, order 0, by its power
// series: the Kaiser window at x is bessel_i0(beta * sqrt(1 - x^2)) /
// bessel_i0(beta).
inline double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 100; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
        if (term < 1e-17 * sum) {
            break;
        }
    }
    return sum;
}

}  // namespace host
