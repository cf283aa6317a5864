/*
 * Converts floats to half bit patterns by splitting off the sign, exponent and a rounded 10-bit
 * mantissa, and converts back with ldexp.
 */
#include "framework/core/half.h"

#include <cmath>
#include <cstring>

namespace tessel {
namespace {

constexpr uint16_t half_sign = 0x8000;
constexpr uint16_t half_infinity = 0x7c00;
constexpr uint16_t half_nan = 0x7fff;
constexpr float half_max = 65504.0f;
constexpr float half_min_normal = 6.103515625e-05f;  // 2^-14

}  // namespace

uint16_t float_to_half(float x)
{
    if (std::isnan(x))
        return half_nan;
    uint16_t sign = x < 0 ? half_sign : 0;  // -0.0 is not below zero: it gives +0
    float a = std::fabs(x);
    if (a > half_max)
        return sign | half_infinity;
    if (a < half_min_normal)
        return sign;

    int e = 0;
    float f = std::frexp(a, &e) * 2.0f;  // f in [1, 2)
    e -= 1;
    // Example: 1.5 gives f 1.5 and e 0; the mantissa 0.5 * 1024 + 0.5 truncates to 512, so the
    // result is (15 << 10) | 512 = 0x3e00.
    int mantissa = int((double(f) - 1.0) * 1024.0 + 0.5);
    // A mantissa that rounds up to 1024 means f rounded to 2, so the exponent moves up one and may
    // overflow to infinity.
    if (mantissa >= 1024) {
        e += 1;
        mantissa = 0;
        if (e > 15)
            return sign | half_infinity;
    }
    return uint16_t(((e + 15) << 10) | sign | mantissa);
}

float half_to_float(uint16_t h)
{
    int e = (h >> 10) & 0x1f;
    int m = h & 0x3ff;
    float s = (h & half_sign) ? -1.0f : 1.0f;
    if (e == 31) {
        if (m != 0) {
            uint32_t bits = 0x7fc00000u;
            float nan;
            std::memcpy(&nan, &bits, sizeof(nan));
            return nan;
        }
        return s * INFINITY;
    }
    // Exponent zero is a subnormal or zero, with no implicit leading one.
    if (e == 0)
        return s * std::ldexp(float(m) / 1024.0f, -14);
    return s * std::ldexp(1.0f + float(m) / 1024.0f, e - 15);
}

}  // namespace tessel
