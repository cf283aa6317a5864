// range_allocator: hands out ranges of integer units (slots, rows, atlas cells) below
// a growing end mark, reusing freed ranges first-fit. Freed ranges that touch each
// other are joined, and free space at the top lowers the end mark again.
#pragma once

#include "framework/core/array.h"

namespace tessel {

class range_allocator {
public:
    struct range {
        int32_t start;
        int32_t end;
    };

    // The start of n fresh units: the front of the first free range long enough, or
    // the end mark, which then moves up by n.
    int32_t alloc(int32_t n);
    // Gives back the n units at start.
    void free(int32_t start, int32_t n);

    int32_t end_mark() const { return m_end; }
    // Free ranges below the end mark, sorted by start, never touching each other.
    const array<range>& free_ranges() const { return m_free; }

private:
    array<range> m_free;
    int32_t m_end = 0;
};

}  // namespace tessel
