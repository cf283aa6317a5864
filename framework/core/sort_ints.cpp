/*
 * Sorts a range of int32_t values by forwarding to the sort_range template.
 */
#include "framework/core/sort_ints.h"

namespace tessel {

void sort_ints(int32_t* values, int32_t first, int32_t last) { sort_range(values, first, last); }

}  // namespace tessel
