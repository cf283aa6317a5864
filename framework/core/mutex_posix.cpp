/*
 * Backs mutex with a pthread mutex built in the class's byte storage. The attribute object sets
 * the recursive type, so one thread may lock it again, and the attribute object is destroyed once
 * the mutex is initialised.
 */
#include "framework/core/mutex.h"

#include <pthread.h>

namespace tessel {

static_assert(sizeof(pthread_mutex_t) <= 48 && alignof(pthread_mutex_t) <= 8);

static pthread_mutex_t* native(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

mutex::mutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(native(m_storage), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

mutex::~mutex() { pthread_mutex_destroy(native(m_storage)); }

void mutex::enter() { pthread_mutex_lock(native(m_storage)); }

void mutex::leave() { pthread_mutex_unlock(native(m_storage)); }

}  // namespace tessel
