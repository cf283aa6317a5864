/*
 * Backs mutex with a Windows critical section built in the class's byte storage; a critical
 * section already lets its owning thread enter again.
 */
#include "framework/core/mutex.h"

#include <windows.h>

namespace tessel {

static_assert(sizeof(CRITICAL_SECTION) <= 48 && alignof(CRITICAL_SECTION) <= 8);

static CRITICAL_SECTION* native(unsigned char* storage)
{
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

mutex::mutex() { InitializeCriticalSection(native(m_storage)); }

mutex::~mutex() { DeleteCriticalSection(native(m_storage)); }

void mutex::enter() { EnterCriticalSection(native(m_storage)); }

void mutex::leave() { LeaveCriticalSection(native(m_storage)); }

}  // namespace tessel
