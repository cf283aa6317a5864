// time_limits: the time control an engine plays under, made from a time-control set:
// tournament periods (moves, base, increment), or a fixed time per move, or no clock,
// with node and depth limits and the timeout margin on top. The game controller makes
// one per side; every engine player keeps a copy beside its clocks (engine_clock.h).
#pragma once

#include "framework/core/array.h"

namespace orvane {

struct time_control_set;

struct time_period {
    int32_t moves = 0;  // 0: the rest of the game
    double base = 0;    // seconds
    double increment = 0;
};

struct time_limits {
    static constexpr int32_t inline_periods = 4;

    tessel::inline_array<time_period, inline_periods> periods;
    double move_time = 1.0;  // seconds per move; 0: none
    int64_t nodes = 0;       // 0: none
    int32_t depth = 0;       // 0: none
    double margin = 0;       // seconds an engine may overrun
    int32_t period = 0;      // index of the current period

    // The limits of a set. A set that gives no clock by accident never makes an engine
    // think for ever: a tournament set without a period gets one period of 120 s +
    // 1 s, and a fixed time of 0 or less is 1 s. Only the infinite mode has no clock.
    static time_limits from_set(const time_control_set& set);
};

}  // namespace orvane
