/*
 * Windows side of thread_platform: _beginthreadex runs thread::entry and returns the thread
 * HANDLE, which join waits on and closes; naming, priority, id and processor count map onto Win32
 * calls.
 */
#include "framework/core/thread.h"

#include <windows.h>
#include <process.h>

namespace tessel::thread_platform {

namespace {

unsigned __stdcall trampoline(void* argument)
{
    thread::entry(static_cast<thread*>(argument));
    return 0;
}

using set_description_fn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Looked up at run time: older systems have no thread names.
set_description_fn set_description()
{
    // Resolved once; null when kernel32 has no SetThreadDescription, and set_current_name then
    // does nothing.
    static set_description_fn function = reinterpret_cast<set_description_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadDescription")));
    return function;
}

}  // namespace

void* start(thread* t)
{
    uintptr_t handle = _beginthreadex(nullptr, 0, trampoline, t, 0, nullptr);
    // Both 0 and -1 count as failure, so the caller gets null.
    if (handle == 0 || handle == uintptr_t(-1))
        return nullptr;
    return reinterpret_cast<void*>(handle);
}

void join(void* handle)
{
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

void set_current_name(const char* name)
{
    set_description_fn function = set_description();
    if (!function)
        return;
    wchar_t wide[64];
    // The name is converted with its terminating zero; one that does not fit in 64 wide characters
    // makes the call return 0, leaving the thread unnamed.
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 64) == 0)
        return;
    function(GetCurrentThread(), wide);
}

bool set_priority(void* handle, uint64_t, int clamped_level)
{
    static constexpr int k_priority[7] = {
        THREAD_PRIORITY_IDLE,   THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
        THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
        THREAD_PRIORITY_TIME_CRITICAL};
    // Levels -3..3 index entries 0..6: -3 is idle, 0 normal, 3 time critical; the os id is not
    // used here.
    return SetThreadPriority(handle, k_priority[clamped_level + 3]) != 0;
}

uint64_t current_os_id() { return GetCurrentThreadId(); }

void sleep(uint32_t milliseconds) { Sleep(milliseconds); }

int processor_count()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return int(info.dwNumberOfProcessors);
}

}  // namespace tessel::thread_platform
