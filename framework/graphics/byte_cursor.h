// byte_cursor: a read position in bytes held in memory, for the readers that load a
// whole file first (GIF) or decode from a buffer (BMP rows). Reads past the end give -1.
#pragma once

#include "framework/core/base.h"

namespace tessel {

struct byte_cursor {
    const uint8_t* next = nullptr;
    int32_t remaining = 0;

    // 0..255, or -1 at the end.
    int32_t read_byte()
    {
        if (remaining <= 0)
            return -1;
        --remaining;
        return *next++;
    }
    // Little-endian; -1 unless two bytes are left.
    int32_t read_le16()
    {
        if (remaining < 2)
            return -1;
        int32_t v = next[0] | next[1] << 8;
        next += 2;
        remaining -= 2;
        return v;
    }
    // Skips n bytes; false (and nothing skipped) when fewer are left.
    bool skip(int32_t n)
    {
        if (n < 0 || n > remaining)
            return false;
        next += n;
        remaining -= n;
        return true;
    }
};

}  // namespace tessel
