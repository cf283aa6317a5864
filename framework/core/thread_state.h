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
class job;
class job_system;

// The job system's record of a thread (job_system.cpp).
struct job_thread_state {
    job* current;        // the job running on this thread
    job_system* system;  // the job system whose worker this thread is (null outside)
    int32_t worker_index;  // 0 outside the pool
    int32_t mutex_depth;   // nesting of the worker mutex this outside thread holds
    uint8_t lane_toggle;   // flips on every search: lane 0 or lane 1 first
    uint8_t in_background; // running a background job
    uint8_t helping;       // running jobs while it waits
    uint8_t rng_seeded;    // steal_rng has been seeded
    uint64_t steal_rng[2]; // rng64 state that shuffles the steal victims
};

struct thread_state {
    job_thread_state job;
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

// Frees the calling thread's record and its scratch arena now (a new zeroed record is
// made on next use). Threads need not call it: their exit does the same.
void thread_state_release();

// The platform layer (thread_state_posix.cpp / thread_state_win32.cpp) calls
// thread_state_exit with the record when the thread that made it ends.
namespace thread_state_platform {
void watch_thread_exit(thread_state* state);
void forget_thread_exit();
}  // namespace thread_state_platform
void thread_state_exit(thread_state* state);

}  // namespace tessel
