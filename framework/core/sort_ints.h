// sort_ints: ascending in-place sort of a range of 32-bit integers (quick sort with a
// median-of-three pivot, insertion sort for ranges under 8 elements).
#pragma once

#include "framework/core/base.h"

#include <utility>

namespace tessel {

// Sorts values[first] .. values[last - 1].
void sort_ints(int32_t* values, int32_t first, int32_t last);

// The same sort for any type with <; the larger part is handled by the loop and the
// smaller one by recursion, so the depth stays logarithmic whatever the input.
template <class T>
void sort_range(T* v, int32_t first, int32_t last)
{
    constexpr int32_t insertion_limit = 8;
    while (last - first >= insertion_limit) {
        int32_t mid = first + (last - first) / 2;
        if (v[mid] < v[first])
            std::swap(v[mid], v[first]);
        if (v[last - 1] < v[first])
            std::swap(v[last - 1], v[first]);
        if (v[last - 1] < v[mid])
            std::swap(v[last - 1], v[mid]);
        T pivot = v[mid];
        int32_t i = first;
        int32_t j = last - 1;
        while (i <= j) {
            while (v[i] < pivot)
                ++i;
            while (pivot < v[j])
                --j;
            if (i <= j) {
                std::swap(v[i], v[j]);
                ++i;
                --j;
            }
        }
        // [first, j] <= pivot <= [i, last)
        if (j + 1 - first < last - i) {
            sort_range(v, first, j + 1);
            first = i;
        } else {
            sort_range(v, i, last);
            last = j + 1;
        }
    }
    for (int32_t i = first + 1; i < last; ++i) {
        T x = v[i];
        int32_t j = i;
        for (; j > first && x < v[j - 1]; --j)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

}  // namespace tessel
