// Numbers the UCI and xboard players share: the shortest wait for an engine's answer,
// and the rounding of seconds to the whole units the protocols send.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvane {

// A wait for an engine's answer is never shorter than this, however little of its
// time budget is left.
constexpr int32_t min_wait_ms = 100;

// v rounded half away from zero; NaN gives 0 and values beyond int64_t clamp.
inline int64_t round_half_away(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return int64_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

}  // namespace orvane
