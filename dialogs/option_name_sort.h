// sort_strings_nocase: the order in which the option editor lists an engine's options.
// A stable merge sort by string::compare_nocase (ASCII letters folded, bytes compared
// unsigned, a prefix first): names that differ only in case keep the engine's order.
//
// It allocates nothing: runs of 16 names are sorted by insertion, merges go through a
// buffer of 1750 names on the stack, and a merge whose two halves are both longer
// than the buffer is split by binary search and a rotation, in place.
#pragma once

#include "framework/core/string.h"

#include <cstdint>

namespace orvane {

enum : int32_t { option_sort_buffer_names = 1750 };

void sort_strings_nocase(tessel::string* names, int32_t count);

}  // namespace orvane
