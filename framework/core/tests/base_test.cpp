/*
 * Checks pointer and fixed-width integer sizes in a 64-bit build.
 */
#include "framework/core/base.h"

#include <gtest/gtest.h>

TEST(base, fixed_width_types)
{
    static_assert(sizeof(int64_t) == 8 && sizeof(void*) == 8, "a 64-bit build");
    EXPECT_EQ(sizeof(uint32_t), 4u);
}
