#include "framework/core/thread_state.h"

#include <windows.h>

namespace tessel::thread_state_platform {

namespace {

// A fiber-local slot's callback runs when a thread with a non-null value ends.
void WINAPI on_thread_exit(void* state)
{
    thread_state_exit(static_cast<thread_state*>(state));
}

DWORD exit_slot()
{
    static DWORD slot = FlsAlloc(&on_thread_exit);
    return slot;
}

}  // namespace

void watch_thread_exit(thread_state* state)
{
    if (exit_slot() != FLS_OUT_OF_INDEXES)
        FlsSetValue(exit_slot(), state);
}

void forget_thread_exit()
{
    if (exit_slot() != FLS_OUT_OF_INDEXES)
        FlsSetValue(exit_slot(), nullptr);
}

}  // namespace tessel::thread_state_platform
