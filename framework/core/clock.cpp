/*
 * Keeps one process-wide time source chosen at start-up and measures elapsed time against base
 * readings taken at that moment. clock_start picks the counter or the millisecond timer, requests
 * the timer period and records both bases, so init must run before elapsed_ms or elapsed_us.
 * stopwatch works only on 32-bit millisecond readings. precise_stopwatch converts by whichever
 * tick source is active.
 */
#include "framework/core/clock.h"

namespace tessel {

namespace {

// Written once at start-up before other threads exist, only read afterwards.
struct clock_state {
    uint64_t frequency = 1000;
    bool precise = false;
    uint64_t base_tick = 0;
    uint32_t base_ms = 0;
};
clock_state g_clock;

void clock_start(bool allow_counter)
{
    uint64_t frequency = allow_counter ? clock_platform::counter_frequency() : 0;
    g_clock.precise = frequency != 0;
    // The fallback of 1000 matches the millisecond timer that ticks() then returns, so elapsed_us
    // divides by ticks per second in both cases.
    g_clock.frequency = frequency != 0 ? frequency : 1000;
    clock_platform::timer_period_begin();
    // precise must already be set here, because ticks() chooses its source from it.
    g_clock.base_tick = clock::ticks();
    g_clock.base_ms = clock_platform::milliseconds();
}

}  // namespace

void clock::init() { clock_start(true); }

void clock::init_without_counter() { clock_start(false); }

void clock::shutdown() { clock_platform::timer_period_end(); }

uint32_t clock::now_ms() { return clock_platform::milliseconds(); }

// Unsigned subtraction keeps the difference right across a wrap: a base of 4294967290 and a
// reading of 5 give 11.
uint32_t clock::elapsed_ms() { return clock_platform::milliseconds() - g_clock.base_ms; }

uint64_t clock::ticks()
{
    return g_clock.precise ? clock_platform::counter() : clock_platform::milliseconds();
}

uint64_t clock::frequency() { return g_clock.frequency; }

bool clock::precise() { return g_clock.precise; }

int64_t clock::elapsed_us()
{
    uint64_t t = ticks() - g_clock.base_tick;
    uint64_t f = g_clock.frequency;
    // Whole seconds exactly, the remainder in double: no overflow for any uptime.
    double fraction = double(t % f) * 1000000.0 / double(f) + 0.5;
    return int64_t((t / f) * 1000000 + uint64_t(fraction));
}

void stopwatch::reset()
{
    m_start = 0;
    m_elapsed = 0;
    m_running = false;
}

void stopwatch::start_at(uint32_t now)
{
    m_running = true;
    m_start = now;
}

uint32_t stopwatch::stop_at(uint32_t now)
{
    if (m_running) {
        m_elapsed = now - m_start;
        m_running = false;
    }
    return m_elapsed;
}

uint32_t stopwatch::elapsed_at(uint32_t now) const
{
    return m_running ? now - m_start : m_elapsed;
}

uint32_t stopwatch::lap_at(uint32_t now)
{
    // Example: a start at 40 and a lap at 100 return 60 and restart at 100. The first lap after a
    // reset is not running, so it returns the stored 0.
    if (m_running)
        m_elapsed = now - m_start;
    m_start = now;
    m_running = true;
    return m_elapsed;
}

void precise_stopwatch::reset()
{
    m_start = 0;
    m_elapsed = 0;
    m_running = false;
}

void precise_stopwatch::start()
{
    m_start = int64_t(clock::ticks());
    m_running = true;
}

int64_t precise_stopwatch::stop()
{
    if (!m_running)
        return m_elapsed;
    if (clock::precise()) {
        uint64_t t = clock::ticks() - uint64_t(m_start);
        // Multiplying before dividing keeps partial seconds: 3000 ticks at 10 MHz give 300
        // microseconds.
        m_elapsed = int64_t(t * 1000000u / clock::frequency());
    } else {
        // Both readings are truncated to 32 bits so the difference wraps like other millisecond
        // differences.
        uint32_t t = uint32_t(clock::ticks()) - uint32_t(m_start);
        m_elapsed = int64_t(t) * 1000;
    }
    m_running = false;
    return m_elapsed;
}

}  // namespace tessel
