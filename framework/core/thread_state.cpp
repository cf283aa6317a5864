#include "framework/core/thread_state.h"

#include "framework/core/heap.h"
#include "framework/core/scratch_arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// A trivially initialised thread_local needs no guard or registration, so the fast
// path is one load. Freeing at thread exit is left to the platform's own per-thread
// destructor (a pthread key, a fiber-local slot), which also runs on threads the
// framework did not start and, unlike C++ thread_local destructors under the Windows
// runtime, runs when the thread ends rather than when the process does.
thread_local thread_state* t_state = nullptr;

thread_state* make_state()
{
    auto* state = static_cast<thread_state*>(mem_alloc(sizeof(thread_state)));
    if (!state) {
        std::fputs("thread_state: out of memory\n", stderr);
        std::abort();
    }
    std::memset(state, 0, sizeof(thread_state));
    return state;
}

void free_state(thread_state* state)
{
    scratch_arena_destroy(state->scratch);
    state->scratch = nullptr;
    mem_free(state);
}

}  // namespace

thread_state& current_thread_state()
{
    thread_state* state = t_state;
    if (state)
        return *state;
    state = make_state();
    t_state = state;
    thread_state_platform::watch_thread_exit(state);
    return *state;
}

int thread_index()
{
    return current_thread_state().thread_index;
}

void thread_state_release()
{
    thread_state* state = t_state;
    if (!state)
        return;
    thread_state_platform::forget_thread_exit();
    t_state = nullptr;
    free_state(state);
}

void thread_state_exit(thread_state* state)
{
    // Anything the thread still runs after this point (other per-thread destructors)
    // gets a fresh record rather than a freed one.
    if (t_state == state)
        t_state = nullptr;
    free_state(state);
}

}  // namespace tessel
