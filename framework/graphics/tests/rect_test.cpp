/*
 * Checks that rectangle intersection keeps the inner edges per axis, and that a new update region
 * has no rectangles or bands and no storage yet.
 */
#include "framework/graphics/rect.h"
#include "framework/graphics/update_region.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(rect, intersect)
{
    // Per axis the overlap runs from the larger start to the smaller end: x from 5 to 10, y from
    // max(0, -5) = 0 to min(10, 8) = 8.
    rect r = rect_intersect({0, 0, 10, 10}, {5, -5, 20, 8});
    EXPECT_EQ(r.x0, 5);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 10);
    EXPECT_EQ(r.y1, 8);
    // Touching rectangles give a zero-width overlap; apart ones the empty rectangle.
    r = rect_intersect({0, 0, 10, 10}, {10, 0, 20, 10});
    EXPECT_EQ(r.x0, 10);
    EXPECT_EQ(r.x1, 10);
    r = rect_intersect({0, 0, 10, 10}, {11, 0, 20, 10});
    // Disjoint inputs give the inverted extremes, so intersecting that result with anything stays
    // empty.
    EXPECT_EQ(r.x0, INT32_MAX);
    EXPECT_EQ(r.y0, INT32_MAX);
    EXPECT_EQ(r.x1, INT32_MIN);
    EXPECT_EQ(r.y1, INT32_MIN);
    EXPECT_TRUE(rect_is_empty(rect_intersect(r, {0, 0, 10, 10})));
}

TEST(update_region, starts_empty)
{
    update_region region;
    EXPECT_TRUE(region.is_empty());
    EXPECT_EQ(region.rects.count, 0);
    EXPECT_EQ(region.bands.count, 0);
    EXPECT_EQ(region.rects.data, nullptr);
}

}  // namespace
}  // namespace tessel
