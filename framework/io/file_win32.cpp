/*
 * Maps the framework's open flags and share flags onto CreateFile and passes the result around as
 * an intptr_t, with -1 for a failed open. Every later call turns that integer back into a HANDLE.
 * read and write set done only when the call succeeds.
 */
#include "framework/io/file.h"

#include "framework/io/win32_text.h"

#include <windows.h>

namespace tessel::file_platform {

namespace {

HANDLE as_handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

intptr_t open(const char* name, int mode, int share)
{
    DWORD access = 0;
    if (mode & file_read)
        access |= GENERIC_READ;
    if (mode & file_write)
        access |= GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    // create with truncate always gives an empty file. create alone fails if the file exists.
    // truncate alone needs an existing file. With neither flag, only an existing file opens.
    if ((mode & file_create) && (mode & file_truncate))
        disposition = CREATE_ALWAYS;
    else if (mode & file_create)
        disposition = CREATE_NEW;
    else if (mode & file_truncate)
        disposition = TRUNCATE_EXISTING;
    DWORD share_mode = 0;
    if (share & file_share_read)
        share_mode |= FILE_SHARE_READ;
    if (share & file_share_write)
        share_mode |= FILE_SHARE_WRITE;
    if (share & file_share_delete)
        share_mode |= FILE_SHARE_DELETE;
    HANDLE h;
    // file_narrow_path sends the name unchanged to the ANSI entry point instead of converting it
    // to UTF-16.
    if (mode & file_narrow_path) {
        h = CreateFileA(name, access, share_mode, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        wide_text wide(name);
        h = CreateFileW(wide.get(), access, share_mode, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // CreateFile signals failure with INVALID_HANDLE_VALUE, not null, and that becomes -1 here.
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

bool close(intptr_t handle) { return CloseHandle(as_handle(handle)) != 0; }

bool read(intptr_t handle, void* buffer, int32_t n, int32_t& done)
{
    DWORD got = 0;
    if (!ReadFile(as_handle(handle), buffer, DWORD(n), &got, nullptr))
        return false;
    done = int32_t(got);
    return true;
}

bool write(intptr_t handle, const void* data, int32_t n, int32_t& done)
{
    DWORD put = 0;
    if (!WriteFile(as_handle(handle), data, DWORD(n), &put, nullptr))
        return false;
    done = int32_t(put);
    return true;
}

int64_t seek(intptr_t handle, int64_t offset, int origin)
{
    // origin 1 is relative to the current position, 2 to the end, and any other value to the
    // start. The new absolute position is returned.
    DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
    LARGE_INTEGER distance, at;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(as_handle(handle), distance, &at, method))
        return -1;
    return at.QuadPart;
}

// SetEndOfFile cuts or extends the file at the current file pointer.
bool truncate(intptr_t handle) { return SetEndOfFile(as_handle(handle)) != 0; }

bool sync(intptr_t handle) { return FlushFileBuffers(as_handle(handle)) != 0; }

}  // namespace tessel::file_platform
