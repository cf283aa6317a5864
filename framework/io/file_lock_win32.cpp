// The lock file opened without any sharing: every other open of it, from this process
// or another, fails with a sharing violation while the handle is open. Delete-on-close
// removes the file when the handle closes, also when the process is killed.
#include "framework/io/file_lock.h"

#include "framework/io/win32_text.h"

#include <windows.h>

namespace tessel::file_lock_platform {

intptr_t acquire(const char* name, bool& busy, int& error)
{
    busy = false;
    error = 0;
    wide_text wide(name);
    HANDLE h = CreateFileW(wide.get(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A file whose last holder is closing it is pending deletion: access denied.
        // Denied on a name that is missing (a folder this user may not write) or that
        // is a folder is no holder's doing.
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.get());
        busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
               (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
        error = int(code);
        return -1;
    }
    return reinterpret_cast<intptr_t>(h);
}

void release(intptr_t handle, const char* /*name*/)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace tessel::file_lock_platform
