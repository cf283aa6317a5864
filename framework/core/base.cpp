/*
 * Reports a failed TESSEL_ASSERT condition with its file and line on stderr, then aborts.
 */
#include "framework/core/base.h"

#include <cstdio>
#include <cstdlib>

namespace tessel {

void assert_failed(const char* cond, const char* file, int line)
{
    std::fprintf(stderr, "assertion failed: %s (%s:%d)\n", cond, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace tessel
