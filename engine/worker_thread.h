// Starting and joining the search threads with the system's own calls, so that a
// thread the system refuses is a result the caller can report, not an abort.
#pragma once

struct worker_thread;

// Starts run(arg) on a new thread; null when the system cannot start one.
worker_thread* worker_thread_start(void (*run)(void*), void* arg);
// Waits for the thread to end and frees its handle.
void worker_thread_join(worker_thread* thread);
// The number of processors the machine can run threads on at once (at least 1).
int processor_count();
