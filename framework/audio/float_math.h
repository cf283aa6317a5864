// Single-precision sin, cos, exp and log for the audio tables (window, twiddles,
// codebooks, filter taps): the double-precision function of the float argument,
// rounded once. The float functions of the two C libraries differ in the last bit;
// these give the same table on both builds.
#pragma once

#include <cmath>

namespace tessel {

// M_PI is not standard (mingw leaves it out in strict mode).
inline constexpr double pi_double = 3.14159265358979323846;

inline float sin_f(float x) { return float(std::sin(double(x))); }
inline float cos_f(float x) { return float(std::cos(double(x))); }
inline float exp_f(float x) { return float(std::exp(double(x))); }
inline float log_f(float x) { return float(std::log(double(x))); }

}  // namespace tessel
