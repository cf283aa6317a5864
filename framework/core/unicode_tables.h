// The generated Unicode tables behind unicode.cpp (see tools/gen_unicode_tables.mjs).
#pragma once

#include "framework/core/base.h"

namespace tessel {

// Code points first, first + stride, ... (count of them) lower-case to themselves + delta.
struct unicode_case_run {
    uint32_t first;
    uint16_t count;
    uint8_t stride;
    int32_t delta;
};

// Half-open range [first, end).
struct unicode_range {
    uint32_t first;
    uint32_t end;
};

extern const unicode_case_run unicode_lower_runs[];
extern const int32_t unicode_lower_run_count;
extern const unicode_range unicode_letter_ranges[];
extern const int32_t unicode_letter_range_count;
extern const unicode_range unicode_number_ranges[];
extern const int32_t unicode_number_range_count;

}  // namespace tessel
