/*
 * Windows clock layer: the performance counter and its frequency, timeGetTime for milliseconds,
 * and a 1 ms multimedia timer period held from start-up to shutdown.
 */
#include "framework/core/clock.h"

#include <windows.h>
#include <mmsystem.h>

namespace tessel::clock_platform {

uint64_t counter_frequency()
{
    LARGE_INTEGER frequency;
    // A failed query or a non-positive frequency reports 0, which makes the clock fall back to
    // milliseconds.
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    return uint64_t(frequency.QuadPart);
}

uint64_t counter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return uint64_t(now.QuadPart);
}

uint32_t milliseconds() { return timeGetTime(); }

void timer_period_begin() { timeBeginPeriod(1); }

void timer_period_end() { timeEndPeriod(1); }

}  // namespace tessel::clock_platform
