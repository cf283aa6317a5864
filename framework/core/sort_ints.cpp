#include "framework/core/sort_ints.h"

namespace tessel {

namespace {

constexpr int32_t insertion_limit = 8;

void insertion_sort(int32_t* v, int32_t first, int32_t last)
{
    for (int32_t i = first + 1; i < last; ++i) {
        int32_t x = v[i];
        int32_t j = i;
        for (; j > first && v[j - 1] > x; --j)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

void swap_at(int32_t* v, int32_t a, int32_t b)
{
    int32_t t = v[a];
    v[a] = v[b];
    v[b] = t;
}

}  // namespace

void sort_ints(int32_t* v, int32_t first, int32_t last)
{
    // The larger part is handled by the loop and the smaller one by recursion, so the
    // depth stays logarithmic whatever the input.
    while (last - first >= insertion_limit) {
        int32_t mid = first + (last - first) / 2;
        if (v[mid] < v[first])
            swap_at(v, mid, first);
        if (v[last - 1] < v[first])
            swap_at(v, last - 1, first);
        if (v[last - 1] < v[mid])
            swap_at(v, last - 1, mid);
        int32_t pivot = v[mid];
        int32_t i = first;
        int32_t j = last - 1;
        while (i <= j) {
            while (v[i] < pivot)
                ++i;
            while (v[j] > pivot)
                --j;
            if (i <= j) {
                swap_at(v, i, j);
                ++i;
                --j;
            }
        }
        // [first, j] <= pivot <= [i, last)
        if (j + 1 - first < last - i) {
            sort_ints(v, first, j + 1);
            first = i;
        } else {
            sort_ints(v, i, last);
            last = j + 1;
        }
    }
    insertion_sort(v, first, last);
}

}  // namespace tessel
