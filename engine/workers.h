// Search worker threads: worker 0 runs the main search on main_state for the UCI
// front end, workers 1 and up run Lazy-SMP helper searches on records of their own.
#pragma once
#include <cstdint>

struct search_state;

typedef void (*search_job)(search_state* state);

extern int32_t thread_count;

// The most search threads the "Threads" option takes.
constexpr int MAX_THREADS = 512;

// (Re)builds the pool with n workers (n below 1 counts as 1); worker 0 searches state0.
void create_worker_pool(search_state* state0, int n);
void shutdown_worker_pool();
// Hands a job to worker i and returns at once; the worker must be idle.
void start_worker(int i, search_job job);
// Cancels every search and waits until all workers are idle. When worker 0 was
// pondering, its ponder move is taken back; the result is 1 then, else 0.
int stop_all();
void wake_helpers(search_state* state, search_job job);
// Stops the helpers and waits for them (the end of a main search).
void stop_helpers();
void copy_position(search_state* dst, const search_state* src);
void sum_counters(const search_state* state, uint64_t* nodes, uint64_t* qnodes, uint64_t* tb_hits);
void engine_shutdown();
