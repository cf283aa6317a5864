/*
 * Answers case and class queries by binary search over sorted generated tables: last_at_or_below
 * finds the nearest entry starting at or below the code point, then range ends or run strides
 * decide.
 */
#include "framework/core/unicode.h"

#include "framework/core/unicode_tables.h"

namespace tessel {

namespace {

// Index of the last entry whose first code point is <= cp, or -1.
template <typename T>
int32_t last_at_or_below(const T* table, int32_t count, uint32_t cp)
{
    int32_t lo = 0, hi = count;  // first entry with first > cp lies in [lo, hi]
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (table[mid].first <= cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Example: firsts {0x41, 0x100} and cp 0x50 end with lo = 1, giving entry 0; cp 0x20 gives -1.
    return lo - 1;
}

bool in_ranges(const unicode_range* table, int32_t count, int32_t code_point)
{
    // Rejected before the unsigned cast, which would turn a negative value into a huge code point.
    if (code_point < 0)
        return false;
    int32_t i = last_at_or_below(table, count, uint32_t(code_point));
    return i >= 0 && uint32_t(code_point) < table[i].end;
}

}  // namespace

int32_t unicode_to_lower(int32_t code_point)
{
    if (code_point < 0x41)
        return code_point;
    int32_t i = last_at_or_below(unicode_lower_runs, unicode_lower_run_count, uint32_t(code_point));
    if (i < 0)
        return code_point;
    const unicode_case_run& run = unicode_lower_runs[i];
    uint32_t offset = uint32_t(code_point) - run.first;
    // Example run first 0x100, stride 2, count 3: 0x102 has offset 2, a multiple of 2 with 1 < 3,
    // so it maps; 0x101 does not.
    if (offset % run.stride != 0 || offset / run.stride >= run.count)
        return code_point;
    return code_point + run.delta;
}

bool unicode_is_letter(int32_t code_point)
{
    return in_ranges(unicode_letter_ranges, unicode_letter_range_count, code_point);
}

bool unicode_is_number(int32_t code_point)
{
    return in_ranges(unicode_number_ranges, unicode_number_range_count, code_point);
}

}  // namespace tessel
