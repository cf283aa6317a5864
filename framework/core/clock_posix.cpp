#include "framework/core/clock.h"

#include <time.h>

namespace tessel::clock_platform {

static uint64_t monotonic_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t counter_frequency() { return 1000000000u; }

uint64_t counter() { return monotonic_ns(); }

// Truncated to 32 bits like the Windows timer, so code written for its wrap behaves
// the same here.
uint32_t milliseconds() { return uint32_t(monotonic_ns() / 1000000u); }

// Linux timers are already fine-grained; there is no period to request.
void timer_period_begin() {}
void timer_period_end() {}

}  // namespace tessel::clock_platform
