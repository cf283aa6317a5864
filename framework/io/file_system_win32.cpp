/*
 * These functions give the Windows side of the file-system helpers. Each one turns its UTF-8 name
 * into a wide string with wide_text, makes one Win32 or shell call, and returns a bool or a UTF-8
 * string. Paths the system hands back come as UTF-16 and are decoded through from_wide. map and
 * unmap work as a pair: map returns the section handle through its out parameter, and unmap needs
 * that handle along with the view.
 */
#include "framework/io/file_system.h"

#include "framework/core/heap.h"
#include "framework/io/win32_text.h"

#include <windows.h>
#include <shlobj.h>

namespace tessel::fs_platform {

namespace {

string from_wide(const wchar_t* text, size_t length)
{
    // wchar_t is 16 bits on Windows, so the buffer can be read as UTF-16 code units in place.
    const char16_t* units = reinterpret_cast<const char16_t*>(text);
    return string::from_utf16_range(units, units + length);
}

}  // namespace

string current_directory()
{
    // With a zero-size buffer, the call returns the size needed including the terminating null,
    // and 0 means it failed.
    DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0)
        return string();
    auto* buffer = static_cast<wchar_t*>(mem_alloc(sizeof(wchar_t) * length));
    DWORD written = GetCurrentDirectoryW(length, buffer);
    // On success, the second call returns the count without the null, so the result is used only
    // when 0 < written < length.
    string out = written > 0 && written < length ? from_wide(buffer, written) : string();
    mem_free(buffer);
    return out;
}

bool set_current_directory(const char* name) { return SetCurrentDirectoryW(wide_text(name).get()) != 0; }

bool exists(const char* name) { return GetFileAttributesW(wide_text(name).get()) != INVALID_FILE_ATTRIBUTES; }

bool is_directory(const char* name)
{
    DWORD attributes = GetFileAttributesW(wide_text(name).get());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so the failure test
    // must come first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool create_directory(const char* name) { return CreateDirectoryW(wide_text(name).get(), nullptr) != 0; }

bool move(const char* from, const char* to)
{
    // COPY_ALLOWED lets the move cross volumes by copying and then deleting, and REPLACE_EXISTING
    // overwrites an existing destination.
    return MoveFileExW(wide_text(from).get(), wide_text(to).get(),
                       MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING) != 0;
}

bool remove(const char* name) { return DeleteFileW(wide_text(name).get()) != 0; }

string known_folder(int32_t kind)
{
    // kind indexes this table: 0 documents, 1 pictures, 2 desktop, 3 application data.
    static const int ids[] = {CSIDL_PERSONAL, CSIDL_MYPICTURES, CSIDL_DESKTOPDIRECTORY, CSIDL_APPDATA};
    wchar_t buffer[MAX_PATH + 1];
    if (FAILED(SHGetFolderPathW(nullptr, ids[kind], nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return string();
    return from_wide(buffer, wcslen(buffer));
}

void add_drives(array<folder_entry>& out)
{
    DWORD drives = GetLogicalDrives();
    // Bit 0 of the mask is A:, bit 1 is B:, and so on, so a mask of 0b1100 adds C: and D:.
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (DWORD(1) << letter)))
            continue;
        // The spare zeros leave room to put a slash at index 2 later and still keep a terminator
        // at index 3.
        char name[4] = {char('A' + letter), ':', 0, 0};
        string display(name);
        wchar_t root[4] = {wchar_t(L'A' + letter), L':', L'\\', 0};
        wchar_t label[261];
        if (GetVolumeInformationW(root, label, 261, nullptr, nullptr, nullptr, nullptr, 0) && label[0]) {
            display.append_cstr(" [");
            display.append(from_wide(label, wcslen(label)));
            display.append_cstr("]");
        }
        // The display text is already copied, so the same buffer can now become the path form,
        // such as "C:/".
        name[2] = '/';
        out.push(folder_entry{display, string(name)});
    }
}

string executable_file_name()
{
    auto* buffer = static_cast<wchar_t*>(mem_alloc(sizeof(wchar_t) * 8192));
    DWORD n = GetModuleFileNameW(nullptr, buffer, 8192);
    // A result equal to the buffer size means the path was cut short, so only n below 8192 is
    // kept.
    string out = n > 0 && n < 8192 ? from_wide(buffer, n) : string();
    mem_free(buffer);
    return out;
}

const uint8_t* map(intptr_t handle, int64_t /*size*/, intptr_t& mapping)
{
    mapping = 0;
    HANDLE section = CreateFileMappingA(reinterpret_cast<HANDLE>(handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!section)
        return nullptr;
    void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        // The section is closed when the view fails, so mapping stays 0 and the caller has nothing
        // to release.
        CloseHandle(section);
        return nullptr;
    }
    mapping = reinterpret_cast<intptr_t>(section);
    return static_cast<const uint8_t*>(view);
}

void unmap(const uint8_t* view, int64_t /*size*/, intptr_t mapping)
{
    UnmapViewOfFile(view);
    CloseHandle(reinterpret_cast<HANDLE>(mapping));
}

}  // namespace tessel::fs_platform
