// UTF-8 paths as the zero-terminated UTF-16 text that Windows calls take: room for
// 2048 units inline, longer texts in the thread's scratch arena. Used by the Windows
// files of this folder only.
#pragma once

#include "framework/core/array.h"

namespace tessel {

class wide_text {
public:
    explicit wide_text(const char* utf8);
    wide_text(const wide_text&) = delete;
    wide_text& operator=(const wide_text&) = delete;

    const wchar_t* get() const { return reinterpret_cast<const wchar_t*>(units_.data); }

private:
    inline_array<char16_t, 2049, array_storage::scratch> units_;
};

}  // namespace tessel
