/*
 * Wraps LoadLibraryW, GetProcAddress and FreeLibrary, with the UTF-8 path widened to UTF-16 before
 * loading.
 */
#include "framework/core/dynamic_library.h"

#include <windows.h>

#include <string>

namespace tessel {

dynamic_library::~dynamic_library()
{
    if (m_handle)
        FreeLibrary(static_cast<HMODULE>(m_handle));
}

bool dynamic_library::load(const char* path)
{
    // FreeLibrary returns nonzero on success; a library it refuses to free stays held and blocks
    // the new load.
    if (m_handle && FreeLibrary(static_cast<HMODULE>(m_handle)))
        m_handle = nullptr;
    if (m_handle || !path)
        return false;
    // With a length of -1 the count includes the terminating null, so the wide string already
    // holds it and c_str ends right after the path.
    int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (n <= 0)
        return false;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
    m_handle = LoadLibraryW(wide.c_str());
    return m_handle != nullptr;
}

void* dynamic_library::get_proc(const char* name) const
{
    if (!m_handle || !name)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

bool dynamic_library::free()
{
    if (!m_handle)
        return true;
    if (!FreeLibrary(static_cast<HMODULE>(m_handle)))
        return false;
    m_handle = nullptr;
    return true;
}

}  // namespace tessel
