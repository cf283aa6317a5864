// update_region: the set of dirty pixels of a window, a union of rectangles kept as
// horizontal bands of disjoint rectangles. Only the empty region and its release are
// here; the widget layer builds adding, subtracting and iteration on these fields.
#pragma once

#include "framework/core/array.h"
#include "framework/core/range_allocator.h"

namespace tessel {

struct region_rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct region_band {
    int32_t y = 0;
    int32_t height = 0;
    inline_array<int32_t, 8> indices;
};

class update_region {
public:
    // Empty: no bands, no rectangles, counters 0; allocates nothing.
    update_region() = default;

    bool is_empty() const { return live == 0; }
    // Back to empty; the rectangle storage is kept for reuse.
    void clear();

    region_rect bounds{0, 0, 0, 0};
    array<region_rect> rects;
    array<region_band> bands;
    range_allocator slots;
    int32_t live = 0;
};

}  // namespace tessel
