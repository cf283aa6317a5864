/*
 * Compares sort_ints with std::sort over random arrays of several sizes and value spreads,
 * including the full int32 range, and over sorted and reversed input. sort_ints takes a base
 * pointer and a half-open index range, here [1, n + 1), so the one extra element on each side must
 * stay where it is.
 */
#include "framework/core/sort_ints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

using tessel::sort_ints;

TEST(sort_ints, sorts_any_range_like_std_sort)
{
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 7, 8, 9, 33, 1000}) {
        for (int spread : {2, 1000, INT_MAX}) {
            std::vector<int32_t> v(size_t(n) + 2);
            // A spread of 2 gives many duplicates; INT_MAX draws from the whole signed range.
            std::uniform_int_distribution<int32_t> d(spread == INT_MAX ? INT_MIN : 0, spread);
            for (int32_t& x : v)
                x = d(rng);
            std::vector<int32_t> want = v;
            std::sort(want.begin() + 1, want.end() - 1);
            sort_ints(v.data(), 1, n + 1);  // the guard elements at both ends stay
            EXPECT_EQ(v, want) << n << " " << spread;
        }
    }
    std::vector<int32_t> sorted(500), reversed(500);
    for (int i = 0; i < 500; ++i) {
        sorted[size_t(i)] = i;
        reversed[size_t(i)] = 500 - i;
    }
    sort_ints(sorted.data(), 0, 500);
    sort_ints(reversed.data(), 0, 500);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_TRUE(std::is_sorted(reversed.begin(), reversed.end()));
}
