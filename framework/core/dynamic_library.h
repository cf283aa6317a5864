// dynamic_library: one shared library loaded at run time (LoadLibraryW / dlopen), for
// functions a program uses only where the system has them (the per-monitor DPI calls
// of user32, DwmFlush, DirectSound). A library that did not load gives null addresses;
// callers treat its functions as absent. Used by its owner's thread only.
#pragma once

#include "framework/core/ref_counted.h"

namespace tessel {

class dynamic_library : public ref_counted {
public:
    dynamic_library() = default;
    // Loads the library of that path (UTF-8); nothing is held when that fails.
    explicit dynamic_library(const char* path) { load(path); }
    ~dynamic_library() override;
    dynamic_library(const dynamic_library&) = delete;
    dynamic_library& operator=(const dynamic_library&) = delete;

    // Frees the library held (when it can), then loads the one of that path; true when
    // it loaded.
    bool load(const char* path);
    // The address of an exported name, or null (also when nothing is loaded).
    void* get_proc(const char* name) const;
    // True when nothing is held afterwards (also when nothing was loaded).
    bool free();
    bool is_loaded() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};

}  // namespace tessel
