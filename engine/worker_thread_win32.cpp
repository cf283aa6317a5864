/*
 * Carries out the worker_thread calls with Windows threads started through the C runtime's
 * _beginthreadex. Each handle is a heap record of the thread handle, the function and its
 * argument, which thread_main unpacks. A join waits for the thread, closes its handle and frees
 * the record.
 */
#include <windows.h>
#include <process.h>

#include <new>

#include "engine/worker_thread.h"

struct worker_thread {
    HANDLE handle;
    void (*run)(void*);
    void* arg;
};

static unsigned __stdcall thread_main(void* data) {
    worker_thread* thread = (worker_thread*)data;
    thread->run(thread->arg);
    return 0;
}

worker_thread* worker_thread_start(void (*run)(void*), void* arg) {
    worker_thread* thread = new (std::nothrow) worker_thread{};
    if (!thread) return nullptr;
    thread->run = run;
    thread->arg = arg;
    const uintptr_t handle = _beginthreadex(nullptr, 0, thread_main, thread, 0, nullptr);
    if (!handle) {
        delete thread;
        return nullptr;
    }
    thread->handle = (HANDLE)handle;
    return thread;
}

void worker_thread_join(worker_thread* thread) {
    if (!thread) return;
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

int processor_count() {
    // Counts the processors of every processor group, not only those of the caller's group.
    const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n < 1 ? 1 : (int)n;
}
