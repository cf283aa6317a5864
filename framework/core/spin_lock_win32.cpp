#include "framework/core/spin_lock.h"

#include <windows.h>

namespace tessel {

void thread_yield()
{
    // SwitchToThread returns at once when no thread is ready on this processor;
    // Sleep(0) then offers the slice to threads on other processors as well.
    if (!::SwitchToThread())
        ::Sleep(0);
}

}  // namespace tessel
