// The clocks of one engine player: a think clock that measures the current search,
// and the game clock (the engine's time limits, how much time it and its opponent
// have left, and how many plies remain in the current period).
//
// Times are seconds as doubles. Moves to go counts plies of both sides; 0 means the
// clock is not counting moves (a rest-of-game period, a fixed time or no clock).
#pragma once

#include "engines/time_limits.h"
#include "framework/core/rw_mutex.h"

namespace orvane {

// The length of the current search. The time source is settable so that tests can
// play exact thinking times.
//
// A search is measured from just before the command that begins it is written to
// the moment the reader thread read the bytes holding the engine's answer: the
// reader stamps each read with now() and the answer's handler stops the clock at
// that stamp, however long the answer then waited for parsing and locks. The start
// is taken before the write, not at its return: a writer descheduled inside the
// write (the woken engine often takes its processor) would otherwise let the engine
// think unseen, while a stamp before the write never charges less than the engine
// had.
class think_clock {
public:
    using tick_source = uint64_t (*)();

    think_clock();
    // ticks: the source of ticks, frequency: ticks per second; null puts the
    // framework's high-resolution clock back.
    void set_time_source(tick_source ticks, uint64_t frequency);
    // A tick of the current source.
    uint64_t now() const;
    void start();
    void stop();
    // Stops at a tick taken earlier; one before the start measures nothing.
    void stop_at(uint64_t ticks);
    bool running() const;
    // (now while running, else the stop time) minus the start, never negative.
    double elapsed() const;

private:
    mutable tessel::rw_mutex m_lock;
    uint64_t m_start = 0;
    uint64_t m_stop = 0;
    bool m_running = false;
    tick_source m_ticks;
    uint64_t m_frequency;
};

struct clock_reading {
    double remaining = 0;
    double increment = 0;
};

// The game clock. Its lock is the player's clock lock: taken inside the record's
// write lock when moves are counted, never the other way round. The *_locked
// operations expect the caller to hold it for writing.
class engine_clock {
public:
    tessel::rw_mutex lock;
    time_limits limits;
    int32_t moves_to_go = 0;
    double own_remaining = 0;
    double own_increment = 0;
    double opponent_remaining = 0;
    double opponent_increment = 0;

    // Copies the limits scaled by the time odds (move time, every base and
    // increment; the node limit, rounded, when the odds are not exactly 1) and sets
    // the engine's clock to the current period.
    void set_limits(const time_limits& given, bool black_to_move, double odds);
    void set_opponent(double remaining, double increment);
    // Charges a search of think seconds that ended with the engine's move; true when
    // the engine overstepped its time (the increment is then not added).
    bool charge(double think);
    // Counts plies off the period; true when a new period began (its time credited
    // to both sides), in which case the owner tells the engine under the lock.
    bool count_moves_locked(int32_t plies);
    // The plies the engine's own accepted move counts: 100 when at most one full move
    // of the period is left for it (ending the period at once), else 1.
    int32_t own_move_plies();
    // True when a search of think seconds has overstepped the time by more than slack.
    bool overstepped(double think, double slack);
    clock_reading own();
    clock_reading opponent();
};

}  // namespace orvane
