// Time in the framework: the process-wide clock (microseconds from the high-resolution
// counter, milliseconds from the multimedia timer), a millisecond stopwatch for frame
// deltas and a microsecond stopwatch for measurements. Millisecond readings are 32-bit
// and wrap after 49.7 days; differences of them stay right across the wrap.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class clock {
public:
    // Core start-up: chooses the tick source, asks for a 1 ms timer period and reads
    // the base values. Runs before any other thread exists.
    static void init();
    // The same with the high-resolution counter refused: the tick source is then the
    // millisecond timer (as on a system without a performance counter).
    static void init_without_counter();
    static void shutdown();

    static uint32_t now_ms();
    static uint32_t elapsed_ms();  // since init; wraps with now_ms
    static int64_t elapsed_us();   // since init
    static uint64_t ticks();       // the raw tick source
    static uint64_t frequency();   // ticks per second
    static bool precise();         // true when the high-resolution counter is used
};

// Milliseconds on the millisecond timer. The *_at forms take the current reading so
// that callers (and tests) can supply it.
class stopwatch {
public:
    void reset();
    void start() { start_at(clock::now_ms()); }
    uint32_t stop() { return stop_at(clock::now_ms()); }
    uint32_t elapsed() const { return elapsed_at(clock::now_ms()); }
    // Milliseconds since the previous lap (0 on the first lap after a reset); keeps
    // running. The frame loop's frame delta.
    uint32_t lap() { return lap_at(clock::now_ms()); }

    void start_at(uint32_t now);
    uint32_t stop_at(uint32_t now);
    uint32_t elapsed_at(uint32_t now) const;
    uint32_t lap_at(uint32_t now);
    bool running() const { return m_running; }

private:
    uint32_t m_start = 0;
    uint32_t m_elapsed = 0;
    bool m_running = false;
};

// Microseconds on the clock's tick source.
class precise_stopwatch {
public:
    void reset();
    void start();
    // Stops and returns the elapsed microseconds (the stored value when not running).
    int64_t stop();
    bool running() const { return m_running; }

private:
    int64_t m_start = 0;
    int64_t m_elapsed = 0;
    bool m_running = false;
};

// Platform layer of the clock.
namespace clock_platform {
// The high-resolution counter's frequency, or 0 when there is none.
uint64_t counter_frequency();
uint64_t counter();
// The millisecond timer (timeGetTime), wrapping at 2^32.
uint32_t milliseconds();
void timer_period_begin();
void timer_period_end();
}  // namespace clock_platform

}  // namespace tessel
