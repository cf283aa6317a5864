/*
 * POSIX side of the thread-exit hook: one pthread key, made on first use, holds each thread's
 * record, and pthread passes it to on_thread_exit at thread end unless it was reset to null.
 */
#include "framework/core/thread_state.h"

#include <pthread.h>

namespace tessel::thread_state_platform {

namespace {

void on_thread_exit(void* state)
{
    thread_state_exit(static_cast<thread_state*>(state));
}

pthread_key_t exit_key()
{
    static pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, &on_thread_exit);
        return k;
    }();
    return key;
}

}  // namespace

void watch_thread_exit(thread_state* state)
{
    pthread_setspecific(exit_key(), state);
}

void forget_thread_exit()
{
    pthread_setspecific(exit_key(), nullptr);
}

}  // namespace tessel::thread_state_platform
