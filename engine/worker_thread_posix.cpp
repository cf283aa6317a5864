/*
 * Carries out the worker_thread calls with POSIX threads. Each handle is a heap record of the
 * thread id, the function and its argument, which thread_main unpacks on the new thread. A join,
 * or a refused start, frees it.
 */
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <new>

#include "engine/worker_thread.h"

struct worker_thread {
    pthread_t id;
    void (*run)(void*);
    void* arg;
};

static void* thread_main(void* data) {
    worker_thread* thread = (worker_thread*)data;
    thread->run(thread->arg);
    return nullptr;
}

worker_thread* worker_thread_start(void (*run)(void*), void* arg) {
    worker_thread* thread = new (std::nothrow) worker_thread{};
    if (!thread) return nullptr;
    thread->run = run;
    thread->arg = arg;
    if (pthread_create(&thread->id, nullptr, thread_main, thread) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void worker_thread_join(worker_thread* thread) {
    if (!thread) return;
    pthread_join(thread->id, nullptr);
    delete thread;
}

int processor_count() {
    // The processors this process may run on, which a CPU mask can narrow.
    cpu_set_t set;
    // The online processor count serves only when the affinity mask cannot be read or counts none.
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : (int)n;
}
