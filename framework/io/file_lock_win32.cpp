// The lock file opened without any sharing: every other open of it, from this process
// or another, fails with a sharing violation while the handle is open. Delete-on-close
// removes the file when the handle closes, also when the process is killed.
#include "framework/io/file_lock.h"

#include "framework/io/win32_text.h"

#include <windows.h>

namespace tessel::file_lock_platform {

intptr_t acquire(const char* name, bool& busy)
{
    busy = false;
    wide_text wide(name);
    HANDLE h = CreateFileW(wide.get(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A file whose last holder is closing it is pending deletion: access denied.
        DWORD error = GetLastError();
        busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
               (error == ERROR_ACCESS_DENIED && GetFileAttributesW(wide.get()) != INVALID_FILE_ATTRIBUTES);
        return -1;
    }
    return reinterpret_cast<intptr_t>(h);
}

void release(intptr_t handle, const char* /*name*/)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace tessel::file_lock_platform
