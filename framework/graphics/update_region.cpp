#include "framework/graphics/update_region.h"

namespace tessel {

void update_region::clear()
{
    bounds = {0, 0, 0, 0};
    rects.clear();
    bands.destroy();
    slots = range_allocator();
    live = 0;
}

}  // namespace tessel
