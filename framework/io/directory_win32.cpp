// Directory listing on Windows: FindFirstFileW / FindNextFileW, and reparse points
// read with FSCTL_GET_REPARSE_POINT while the backup privilege is enabled.
#include "framework/io/directory.h"

#include "framework/io/win32_text.h"

#include <windows.h>
#include <winioctl.h>

#include <new>

namespace tessel::dir_os {

namespace {

constexpr DWORD reparse_tag_mount_point = 0xA0000003;
// reparse_target bounds its parse by the byte count returned, not by this buffer size.
constexpr DWORD reparse_buffer_size = 16384;

}  // namespace

struct listing {
    HANDLE find;
    bool pending;  // data holds the entry FindFirstFileW found, not yet returned
    WIN32_FIND_DATAW data;
};

listing* open(const char* directory)
{
    listing* l = new (std::nothrow) listing;
    if (!l)
        return nullptr;
    // The "*" pattern matches every entry in the directory.
    const path pattern = path::join(path(directory), "*");
    // FindFirstFileW already returns the first entry, so it is kept in data and read hands it out
    // before calling FindNextFileW.
    l->find = FindFirstFileW(wide_text(pattern.c_str()).get(), &l->data);
    if (l->find == INVALID_HANDLE_VALUE) {
        delete l;
        return nullptr;
    }
    l->pending = true;
    return l;
}

bool read(listing* l, raw_entry& out)
{
    if (!l->pending && !FindNextFileW(l->find, &l->data))
        return false;
    l->pending = false;
    const WIN32_FIND_DATAW& d = l->data;
    out.name = string::from_utf16(reinterpret_cast<const char16_t*>(d.cFileName));
    // Seconds from 1601 moved to 1970, negative for older files as on Linux (the file
    // list shows no date for those rather than 1970-01-01).
    const uint64_t written = uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32 | d.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100-nanosecond ticks; dividing by 10^7 gives seconds. For example,
    // 116444736000000000 ticks give 11644473600 seconds, so modified is 0.
    out.modified = int64_t(written / 10000000u) - 11644473600;
    out.size = int64_t(uint64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow);
    out.is_directory = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.is_reparse_point = (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return true;
}

void close(listing* l)
{
    FindClose(l->find);
    delete l;
}

bool is_junction(const char* directory)
{
    wide_text name(directory);
    // The cheap attribute check rules out ordinary directories before a find handle is opened.
    const DWORD attributes = GetFileAttributesW(name.get());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(name.get(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    // For a reparse point, dwReserved0 holds its tag; only mount points count, so a symbolic link
    // to a directory is not treated as a junction.
    return data.dwReserved0 == reparse_tag_mount_point;
}

string full_path_name(const char* text)
{
    wchar_t full[2048];
    const DWORD length = GetFullPathNameW(wide_text(text).get(), 2048, full, nullptr);
    // A return of 2048 or more is the buffer size the call would need, so the text is kept as it
    // is.
    if (length == 0 || length >= 2048)
        return string(text);
    return string::from_utf16(reinterpret_cast<const char16_t*>(full));
}

bool read_link(string& link)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES enable = {};
    TOKEN_PRIVILEGES previous = {};
    DWORD previous_size = sizeof previous;
    enable.PrivilegeCount = 1;
    enable.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The old privilege state is saved in previous so that it can be restored once the file is
    // open.
    if (!LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &enable.Privileges[0].Luid) ||
        !AdjustTokenPrivileges(token, FALSE, &enable, sizeof enable, &previous, &previous_size)) {
        CloseHandle(token);
        return false;
    }
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself rather than its target;
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened. No access rights are needed for the
    // reparse query.
    HANDLE file = CreateFileW(wide_text(link.c_str()).get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // The privilege is restored straight away; the handle already opened stays usable.
    AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
    CloseHandle(token);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint8_t* record = new (std::nothrow) uint8_t[reparse_buffer_size];
    DWORD returned = 0;
    // The chain stops at the first failure, so a failed allocation skips the query and the parse.
    bool ok = record && DeviceIoControl(file, FSCTL_GET_REPARSE_POINT, nullptr, 0, record,
                                        reparse_buffer_size, &returned, nullptr) &&
              returned > 0;
    string target;
    ok = ok && reparse_target(record, returned, target);
    delete[] record;
    CloseHandle(file);
    // link is replaced only on success; otherwise the caller's path is left as it was.
    if (ok)
        link = target;
    return ok;
}

}  // namespace tessel::dir_os
