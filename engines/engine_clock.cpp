/*
 * Implements the think clock, which times searches from a settable tick source under a
 * reader-writer lock, and the game clock. The game clock scales the given limits by time odds,
 * charges each finished search against the engine's remaining time, counts plies through the
 * periods and credits both sides when a new one begins. It also checks a running search for
 * overstepping. set_limits must run first, because charge, count_moves_locked and overstepped all
 * read the period and the times it sets.
 */
#include "engines/engine_clock.h"

#include "framework/core/clock.h"

#include <cmath>

namespace orvane {

using namespace tessel;

namespace {

// The default tick source, used when set_time_source is given null.
uint64_t framework_ticks() { return clock::ticks(); }

// Clamps negative times to 0; NaN also gives 0, because the comparison is false for it.
double at_least_zero(double v) { return v > 0 ? v : 0; }

}  // namespace

think_clock::think_clock() { set_time_source(nullptr, 0); }

void think_clock::set_time_source(tick_source ticks, uint64_t frequency)
{
    rw_mutex::write_lock guard(m_lock);
    // A null source selects the framework clock and its own frequency; a given frequency is used
    // only together with a given source.
    m_ticks = ticks ? ticks : &framework_ticks;
    m_frequency = ticks ? frequency : clock::frequency();
    // A zero frequency becomes 1, so elapsed never divides by zero.
    if (m_frequency == 0)
        m_frequency = 1;
}

uint64_t think_clock::now() const
{
    rw_mutex::read_lock guard(m_lock);
    return m_ticks();
}

void think_clock::start()
{
    rw_mutex::write_lock guard(m_lock);
    m_start = m_stop = m_ticks();
    m_running = true;
}

void think_clock::stop()
{
    rw_mutex::write_lock guard(m_lock);
    m_stop = m_ticks();
    m_running = false;
}

void think_clock::stop_at(uint64_t ticks)
{
    rw_mutex::write_lock guard(m_lock);
    m_stop = ticks;
    m_running = false;
}

bool think_clock::running() const
{
    rw_mutex::read_lock guard(m_lock);
    return m_running;
}

double think_clock::elapsed() const
{
    rw_mutex::read_lock guard(m_lock);
    const uint64_t end = m_running ? m_ticks() : m_stop;
    // The unsigned difference cast to signed makes a stop before the start negative, which reads
    // as 0: start 1000 and stop_at 900 give -100, so elapsed is 0.
    const int64_t diff = int64_t(end - m_start);
    // Ticks over frequency give seconds: 2500000 ticks at 1000000 per second is 2.5.
    return diff > 0 ? double(diff) / double(m_frequency) : 0.0;
}

void engine_clock::set_limits(const time_limits& given, bool black_to_move, double odds)
{
    // Odds come from an entry that code may have filled: one that is not finite counts
    // as none, a negative one as 0, and scaled nodes stay within their range.
    if (!std::isfinite(odds))
        odds = 1.0;
    else if (odds < 0)
        odds = 0;
    rw_mutex::write_lock guard(lock);
    limits = given;
    // Every time value is scaled: odds 0.5 turn a 60 s base with a 1 s increment into 30 s and 0.5
    // s.
    limits.move_time *= odds;
    for (time_period& p : limits.periods) {
        p.base *= odds;
        p.increment *= odds;
    }
    if (odds != 1.0) {
        // Nodes round to nearest: 1000 nodes at odds 1.5 give 1500, and at odds 0.3333 give 333.
        const double nodes = std::floor(double(limits.nodes) * odds + 0.5);
        // Products at or above 9.2e18 clamp to INT64_MAX, because converting a larger double to
        // int64_t is undefined.
        limits.nodes = nodes >= 9.2e18 ? INT64_MAX : int64_t(nodes);
    }
    // Without a valid period, the remaining time is the move time, or 0 when there is none.
    own_remaining = at_least_zero(limits.move_time);
    own_increment = 0;
    if (limits.period >= 0 && limits.period < limits.periods.count) {
        const time_period& p = limits.periods[limits.period];
        // Plies count both sides: a 40-move period gives 80, or 79 with Black to move. A 0-move
        // period gives 0, or -1 clamped to 0, so no counting happens.
        moves_to_go = 2 * p.moves - (black_to_move ? 1 : 0);
        if (moves_to_go < 0)
            moves_to_go = 0;
        own_increment = at_least_zero(p.increment);
        // The remaining time starts as base plus increment: a 60 s base with a 1 s increment gives
        // 61 s.
        own_remaining = at_least_zero(p.base) + own_increment;
    }
}

void engine_clock::set_opponent(double remaining, double increment)
{
    rw_mutex::write_lock guard(lock);
    // Only the opponent's remaining time is clamped at 0; its increment is stored as given.
    opponent_increment = increment;
    opponent_remaining = at_least_zero(remaining);
}

bool engine_clock::charge(double think)
{
    rw_mutex::write_lock guard(lock);
    // With a fixed move time, each search is judged alone against move time plus margin, and no
    // remaining time is kept.
    if (limits.move_time > 0)
        return think > limits.move_time + limits.margin;
    // Without a valid period there is no clock to charge, so there is never a forfeit.
    if (limits.period < 0 || limits.period >= limits.periods.count)
        return false;
    own_remaining -= think;
    // The margin allows running past zero: with 5 s left, a 0.5 s margin and a 5.3 s think,
    // remaining is -0.3, so there is no forfeit.
    if (own_remaining + limits.margin < 0)
        return true;
    // The increment is added only after a search that stayed within time.
    own_remaining += own_increment;
    return false;
}

bool engine_clock::count_moves_locked(int32_t plies)
{
    // Nothing counts when moves to go is 0 or there are no periods.
    if (moves_to_go <= 0 || limits.periods.is_empty())
        return false;
    moves_to_go -= plies;
    if (moves_to_go > 0)
        return false;
    // The period advances, or the last one repeats when none follows it.
    if (limits.period + 1 < limits.periods.count)
        ++limits.period;
    else
        limits.period = limits.periods.count - 1;
    const time_period& p = limits.periods[limits.period];
    // A new period's plies are twice its moves, with no Black adjustment; a non-positive move
    // count leaves 0, so counting stops.
    moves_to_go = 2 * (p.moves > 0 ? p.moves : 0);
    const double increment = at_least_zero(p.increment);
    // Both sides get the period's base plus increment on top of what they have left: 10 s left
    // plus a 30 s base with no increment gives 40 s.
    const double credit = at_least_zero(p.base) + increment;
    own_increment = opponent_increment = increment;
    own_remaining += credit;
    opponent_remaining += credit;
    return true;
}

int32_t engine_clock::own_move_plies()
{
    rw_mutex::read_lock guard(lock);
    // Plies round up to moves: 3 plies give 2 moves, so 1 is returned. 2 plies give 1 move, so 100
    // is returned, which drives moves to go to 0 or below in a single count.
    const int32_t moves_left = (moves_to_go + 1) / 2;
    return (moves_left > 1 ? moves_left : 1) == 1 ? 100 : 1;
}

bool engine_clock::overstepped(double think, double slack)
{
    rw_mutex::read_lock guard(lock);
    if (limits.move_time > 0)
        return think > limits.move_time + limits.margin + slack;
    // Unlike charge, this only reads: a running search is tested against the remaining time
    // without changing it, allowing margin plus slack.
    if (limits.period >= 0 && limits.period < limits.periods.count)
        return own_remaining - think + limits.margin + slack < 0;
    return false;
}

clock_reading engine_clock::own()
{
    rw_mutex::read_lock guard(lock);
    return {own_remaining, own_increment};
}

clock_reading engine_clock::opponent()
{
    rw_mutex::read_lock guard(lock);
    return {opponent_remaining, opponent_increment};
}

}  // namespace orvane
