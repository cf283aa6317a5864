/*
 * Supplies thread_yield on POSIX systems by calling sched_yield, which spin_wait uses after its
 * pauses.
 */
#include "framework/core/spin_lock.h"

#include <sched.h>

namespace tessel {

void thread_yield()
{
    ::sched_yield();
}

}  // namespace tessel
