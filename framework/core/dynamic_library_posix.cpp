/*
 * Wraps dlopen, dlsym and dlclose; the handle is null whenever nothing is held, and load drops
 * what it holds before opening anything.
 */
#include "framework/core/dynamic_library.h"

#include <dlfcn.h>

namespace tessel {

dynamic_library::~dynamic_library()
{
    if (m_handle)
        dlclose(m_handle);
}

bool dynamic_library::load(const char* path)
{
    // A handle that dlclose refuses stays held, and load then gives false without opening the new
    // path.
    if (m_handle && dlclose(m_handle) == 0)
        m_handle = nullptr;
    if (m_handle)
        return false;
    m_handle = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    return m_handle != nullptr;
}

void* dynamic_library::get_proc(const char* name) const { return m_handle && name ? dlsym(m_handle, name) : nullptr; }

bool dynamic_library::free()
{
    if (!m_handle)
        return true;
    if (dlclose(m_handle) != 0)
        return false;
    m_handle = nullptr;
    return true;
}

}  // namespace tessel
