/*
 * Builds time_limits from a time-control set, clamping negative inputs to zero. Depth, nodes and
 * margin are copied in every mode. Fixed-time mode keeps only a per-move time of at least 1 s.
 * Infinite mode keeps no clock, and any other mode keeps the set's periods.
 */
#include "engines/time_limits.h"

#include "configuration/time_control_config.h"

namespace orvane {

namespace {

double not_negative(double v) { return v > 0 ? v : 0; }

}  // namespace

time_limits time_limits::from_set(const time_control_set& set)
{
    time_limits limits;
    limits.move_time = set.fixed_time > 0 ? set.fixed_time : 0;
    limits.depth = set.depth > 0 ? set.depth : 0;
    limits.nodes = set.nodes > 0 ? set.nodes : 0;
    limits.margin = not_negative(set.margin);
    limits.period = 0;
    if (set.mode == time_control_fixed_time) {
        if (limits.move_time <= 0)
            limits.move_time = 1.0;
        return limits;
    }
    // Cleared so that a set's leftover fixed_time cannot win over the periods, because a positive
    // move_time is what a go command checks first.
    limits.move_time = 0;
    if (set.mode == time_control_infinite)
        return limits;
    for (const time_control_period& p : set.periods)
        limits.periods.push(time_period{p.moves > 0 ? p.moves : 0, not_negative(p.base), not_negative(p.increment)});
    if (limits.periods.is_empty())
        limits.periods.push(time_period{0, 120.0, 1.0});
    return limits;
}

}  // namespace orvane
