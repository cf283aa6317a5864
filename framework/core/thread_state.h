// The per-thread record every framework layer keeps: one zero-filled `thread_state`
// per thread, made on the thread's first call of current_thread_state() and freed when
// the thread ends. It works for any thread, also ones the framework did not start.
//
// Layers add their own fields here (the job system's per-thread data and its
// steal-order generator belong next to the fields below). Every field must be valid
// when zero: the record is zero-filled and nothing else initialises it.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class scratch_arena;
struct zone_stack;

struct thread_state {
    // Picks the sub-pool of every object pool (modulo 8). Every thread of the system
    // has index 0; a started thread copies its thread object's index here.
    int32_t thread_index;
    // While not 0 the profiler records nothing on this thread.
    int32_t profiler_reentry;
    // The thread's profiling-zone stack; null on threads the framework did not start,
    // which then use the process-wide stack.
    zone_stack* zones;
    // Made by the thread's first scratch allocation, freed when the thread ends.
    scratch_arena* scratch;
};

// The calling thread's record, created on first use. Never null.
thread_state& current_thread_state();

// The calling thread's index.
int thread_index();

// Frees the calling thread's record now (it is made again on next use). The thread
// exit does this by itself; core shutdown calls it for the main thread's arena.
void thread_state_release();

}  // namespace tessel
