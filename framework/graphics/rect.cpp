/*
 * Intersects two rectangles, returning the shared empty rectangle whenever the overlap is empty.
 */
#include "framework/graphics/rect.h"

namespace tessel {

rect rect_intersect(const rect& a, const rect& b)
{
    rect r{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
           a.y1 < b.y1 ? a.y1 : b.y1};
    return rect_is_empty(r) ? empty_rect : r;
}

}  // namespace tessel
