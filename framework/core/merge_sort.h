// Stable merge sort of 16-byte records by the unsigned 32-bit key in bytes 4 to 7,
// largest key first. The opening-book index and the book builder keep their entries
// in such records.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// Sorts `count` records of 16 bytes at `records`, using `temp` (room for `count`
// records) as the merge buffer. Records with equal keys keep their order.
void merge_sort_records16(void* records, int64_t count, void* temp);

}  // namespace tessel
