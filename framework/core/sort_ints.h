// sort_ints: ascending in-place sort of a range of 32-bit integers (quick sort with a
// median-of-three pivot, insertion sort for ranges under 8 elements).
#pragma once

#include "framework/core/base.h"

namespace tessel {

// Sorts values[first] .. values[last - 1].
void sort_ints(int32_t* values, int32_t first, int32_t last);

}  // namespace tessel
