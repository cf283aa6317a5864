/*
 * Builds the event from a mutex, a condition variable and a signalled flag, kept on the heap
 * behind the opaque handle. Signal, reset and wait change the flag only under the mutex, so a
 * signal cannot fall between a waiter's check of the flag and its sleep.
 */
#include "framework/core/event.h"

#include "framework/core/profile_zone.h"

#include <pthread.h>
#include <time.h>

#include <new>

namespace tessel {

namespace {

struct event_state {
    pthread_mutex_t lock;
    pthread_cond_t condition;  // on CLOCK_MONOTONIC so time-outs ignore clock changes
    bool signalled;
    bool auto_reset;
};

event_state* state_of(void* handle) { return static_cast<event_state*>(handle); }

}  // namespace

bool event::create(bool auto_reset)
{
    // A second create replaces the earlier state with a new, unsignalled one.
    close();
    auto* state = new (std::nothrow) event_state;
    if (!state)
        return false;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    bool ok = pthread_cond_init(&state->condition, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
    // When the mutex fails after the condition was made, the condition is destroyed before the
    // state is freed.
    if (!ok || pthread_mutex_init(&state->lock, nullptr) != 0) {
        if (ok)
            pthread_cond_destroy(&state->condition);
        delete state;
        return false;
    }
    state->signalled = false;
    state->auto_reset = auto_reset;
    m_handle = state;
    return true;
}

void event::close()
{
    event_state* state = state_of(m_handle);
    if (!state)
        return;
    pthread_cond_destroy(&state->condition);
    pthread_mutex_destroy(&state->lock);
    delete state;
    m_handle = nullptr;
}

void event::reset()
{
    event_state* state = state_of(m_handle);
    if (!state)
        return;
    pthread_mutex_lock(&state->lock);
    state->signalled = false;
    pthread_mutex_unlock(&state->lock);
}

void event::signal()
{
    profile_zone zone(9, "event::signal");
    event_state* state = state_of(m_handle);
    if (!state)
        return;
    pthread_mutex_lock(&state->lock);
    state->signalled = true;
    // An auto-reset event lets one waiter through; a manual one lets all of them.
    if (state->auto_reset)
        pthread_cond_signal(&state->condition);
    else
        pthread_cond_broadcast(&state->condition);
    pthread_mutex_unlock(&state->lock);
}

bool event::wait(uint32_t milliseconds)
{
    profile_zone zone(1, "event::wait");
    event_state* state = state_of(m_handle);
    if (!state)
        return false;
    // The deadline is absolute on the monotonic clock: 2500 ms adds 2 s and 500000000 ns, and a
    // nanosecond sum of a billion or more carries one second.
    timespec deadline{};
    if (milliseconds != wait_forever) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    pthread_mutex_lock(&state->lock);
    // The loop absorbs spurious wake-ups; a wait of 0 ms on an event that is already set returns
    // at once without sleeping.
    while (!state->signalled) {
        int rc = milliseconds == wait_forever
                     ? pthread_cond_wait(&state->condition, &state->lock)
                     : pthread_cond_timedwait(&state->condition, &state->lock, &deadline);
        // A time-out that races a signal still counts as success when the flag is set.
        if (rc != 0 && !state->signalled) {
            pthread_mutex_unlock(&state->lock);
            return false;
        }
    }
    // The waiter clears an auto-reset flag itself, so two signals before any wait leave one set
    // flag and release one wait.
    if (state->auto_reset)
        state->signalled = false;
    pthread_mutex_unlock(&state->lock);
    return true;
}

}  // namespace tessel
