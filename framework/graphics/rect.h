// rect: an integer rectangle {x0, y0, x1, y1} with x1 and y1 exclusive, as the canvas,
// the rasteriser's clip and the widget layer use it.
#pragma once

#include "framework/core/base.h"

#include <cstdint>

namespace tessel {

struct rect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// What an intersection without overlap gives: no rectangle contains it or meets it.
constexpr rect empty_rect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

inline bool rect_is_empty(const rect& r) { return r.x1 < r.x0 || r.y1 < r.y0; }

// The overlap of a and b; empty_rect when x1 < x0 or y1 < y0 would result.
rect rect_intersect(const rect& a, const rect& b);

}  // namespace tessel
