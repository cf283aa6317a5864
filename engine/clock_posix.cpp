/*
 * Monotonic POSIX millisecond clock, cut to 32 bits; console output needs no setup.
 */
#include <time.h>

#include "engine/clock.h"

uint32_t millisecond_clock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

void console_io_init() {}
