/*
 * Maps the event onto a Win32 event object, whose handle is the opaque handle.
 */
#include "framework/core/event.h"

#include "framework/core/profile_zone.h"

#include <windows.h>

namespace tessel {

bool event::create(bool auto_reset)
{
    close();
    // The second argument asks for manual reset, hence the inverted flag.
    m_handle = CreateEventW(nullptr, auto_reset ? FALSE : TRUE, FALSE, nullptr);
    return m_handle != nullptr;
}

void event::close()
{
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}

void event::reset()
{
    if (m_handle)
        ResetEvent(m_handle);
}

void event::signal()
{
    profile_zone zone(9, "event::signal");
    if (m_handle)
        SetEvent(m_handle);
}

bool event::wait(uint32_t milliseconds)
{
    profile_zone zone(1, "event::wait");
    if (!m_handle)
        return false;
    // wait_forever equals INFINITE; any result other than WAIT_OBJECT_0, such as a time-out or a
    // failure, gives false.
    return WaitForSingleObject(m_handle, milliseconds) == WAIT_OBJECT_0;
}

}  // namespace tessel
