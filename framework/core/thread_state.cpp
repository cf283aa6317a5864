#include "framework/core/thread_state.h"

#include "framework/core/heap.h"
#include "framework/core/scratch_arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// The plain pointer is the fast path: a trivially initialised thread_local needs no
// guard. The holder's destructor is what runs at thread exit; it is touched only when
// the record is made, so threads that never ask for one pay nothing.
thread_local thread_state* t_state = nullptr;

struct thread_state_holder {
    bool armed = false;
    ~thread_state_holder() { thread_state_release(); }
};

thread_local thread_state_holder t_holder;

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

}  // namespace

thread_state& current_thread_state()
{
    thread_state* state = t_state;
    if (state)
        return *state;
    state = make_state();
    t_state = state;
    t_holder.armed = true;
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
    scratch_allocator_release();
    t_state = nullptr;
    mem_free(state);
}

}  // namespace tessel
