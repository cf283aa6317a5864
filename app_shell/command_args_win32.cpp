// The program's arguments on Windows: the process command line (UTF-16) split by the
// C runtime's rules, so text glued to a quoted run stays with it ('abc"d e"' is one
// argument "abcd e"); the program path is dropped. And the window icon, resource 100.
#include "app_shell/app_main.h"

#include "framework/core/command_line.h"

#include <windows.h>

using namespace tessel;

namespace orvane {

array<string> program_arguments(int, char**)
{
    array<string> out;
    const wchar_t* wide = GetCommandLineW();
    if (!wide)
        return out;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return out;
    std::string utf8(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), bytes, nullptr, nullptr);
    std::vector<std::string> parts = split_command_line(utf8.c_str());
    for (size_t i = 1; i < parts.size(); ++i)
        out.push(string(parts[i].c_str()));
    return out;
}

void set_window_icon(const char*, void* native_handle)
{
    HWND hwnd = static_cast<HWND>(native_handle);
    if (!hwnd)
        return;
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100));
    if (!icon)
        return;
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

}  // namespace orvane
