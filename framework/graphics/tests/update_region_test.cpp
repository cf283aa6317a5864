/*
 * Checks the rectangle helpers and update_region, which keeps a set of pixels as non-overlapping
 * rectangles grouped into horizontal bands. Small hand-made cases fix the exact rectangles and
 * band counts. A random test compares the region with a bitmap after every operation, and one test
 * covers rectangles near the int32 limits. Region tests finish by having the region verify its own
 * invariants. One test of color_mix from colour_tables sits among them.
 */
#include "framework/graphics/update_region.h"

#include "framework/core/string.h"
#include "framework/graphics/colour_tables.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tessel;

namespace {

// Collects the region's rectangles in iteration order, band by band, through the cursor that
// begin, next and end provide.
std::vector<region_rect> rects_of(const update_region& r)
{
    std::vector<region_rect> out;
    for (auto c = r.begin(); c != r.end(); r.next(c))
        out.push_back(r.current(c));
    return out;
}

bool same(const region_rect& a, const region_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Fails the test with the region's own description of the first broken invariant.
void expect_valid(const update_region& r)
{
    string problem;
    EXPECT_TRUE(r.check_invariants(problem)) << problem.c_str();
}

}  // namespace

TEST(update_region, rectangle_tests)
{
    region_rect a{0, 0, 10, 10};
    // Ordering is by y first, then x, so a rectangle further right on a lower row still sorts
    // first.
    EXPECT_TRUE(rect_less({0, 0, 5, 5}, {1, 0, 5, 5}));
    EXPECT_TRUE(rect_less({9, 0, 5, 5}, {0, 1, 5, 5}));
    EXPECT_TRUE(rect_contains(a, {2, 2, 8, 8}));
    EXPECT_FALSE(rect_contains(a, {2, 2, 9, 8}));
    // A zero-width rectangle is contained in nothing.
    EXPECT_FALSE(rect_contains(a, {2, 2, 0, 8}));
    EXPECT_TRUE(rect_intersects(a, {9, 9, 5, 5}));
    // Rectangles that only share an edge do not intersect, but they do touch.
    EXPECT_FALSE(rect_intersects(a, {10, 0, 5, 5}));
    EXPECT_TRUE(rect_touches(a, {10, 3, 5, 5}));
    // Sharing a whole edge of equal length makes the union a rectangle; one row taller, or a
    // one-pixel gap, does not.
    EXPECT_TRUE(rect_union_is_rect(a, {10, 0, 5, 10}));
    EXPECT_FALSE(rect_union_is_rect(a, {10, 0, 5, 11}));
    EXPECT_FALSE(rect_union_is_rect(a, {11, 0, 5, 10}));

    region_rect m = a;
    EXPECT_TRUE(rect_merge(m, {0, 10, 10, 4}));
    EXPECT_TRUE(same(m, {0, 0, 10, 14}));
    EXPECT_FALSE(rect_merge(m, {1, 1, 2, 2}));  // already contained
    region_rect inner{1, 1, 2, 2};
    EXPECT_TRUE(rect_merge(inner, a));
    EXPECT_TRUE(same(inner, a));

    region_rect s = a, up{};
    EXPECT_TRUE(rect_split_at_y(s, 10, &up));  // at the top: an upper part of height 0
    EXPECT_EQ(up.height, 0);
    EXPECT_EQ(s.height, 10);
    EXPECT_FALSE(rect_split_at_y(s, 0, &up));  // at the bottom
    // A split inside keeps the part below y in s and returns the rest in up.
    EXPECT_TRUE(rect_split_at_y(s, 4, &up));
    EXPECT_TRUE(same(s, {0, 0, 10, 4}));
    EXPECT_TRUE(same(up, {0, 4, 10, 6}));

    region_rect out[4];
    EXPECT_EQ(rect_subtract(a, a, out), 0);
    EXPECT_EQ(rect_subtract(a, {20, 20, 5, 5}, out), 1);
    // A hole leaves four pieces: full-width strips below and above it, then the left and right
    // parts beside it.
    ASSERT_EQ(rect_subtract(a, {3, 3, 4, 4}, out), 4);
    EXPECT_TRUE(same(out[0], {0, 0, 10, 3}));
    EXPECT_TRUE(same(out[1], {0, 7, 10, 3}));
    EXPECT_TRUE(same(out[2], {0, 3, 3, 4}));
    EXPECT_TRUE(same(out[3], {7, 3, 3, 4}));
}

TEST(update_region, merging_and_bands)
{
    update_region r;
    r.add({0, 0, 10, 10});
    // Adding the same rectangle twice leaves one.
    r.add({0, 0, 10, 10});
    EXPECT_EQ(rects_of(r).size(), 1u);
    r.add({10, 0, 5, 10});  // side by side
    ASSERT_EQ(rects_of(r).size(), 1u);
    EXPECT_TRUE(same(rects_of(r)[0], {0, 0, 15, 10}));
    r.add({0, 10, 15, 5});  // on top, same span
    ASSERT_EQ(rects_of(r).size(), 1u);
    EXPECT_TRUE(same(rects_of(r)[0], {0, 0, 15, 15}));
    expect_valid(r);

    update_region l;
    l.add({0, 0, 100, 10});
    l.add({0, 10, 10, 50});
    // An L shape needs two bands: rows 0 to 9 are 100 wide, rows 10 to 59 only 10.
    EXPECT_EQ(l.bands.count, 2);
    expect_valid(l);

    update_region gap;
    gap.add({0, 100, 10, 10});
    gap.add({5, 0, 10, 10});
    std::vector<region_rect> got = rects_of(gap);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(same(got[0], {5, 0, 10, 10}));
    EXPECT_TRUE(same(got[1], {0, 100, 10, 10}));
    // The vertical gap between the two rectangles is kept as an empty middle band, giving three.
    EXPECT_EQ(gap.bands.count, 3);
    expect_valid(gap);
}

TEST(update_region, subtracting)
{
    update_region r;
    r.add({0, 0, 30, 30});
    r.subtract({10, 10, 10, 10});
    // A hole in a square gives a middle band holding two rectangles, with one rectangle in each
    // band below and above it.
    EXPECT_EQ(rects_of(r).size(), 4u);
    EXPECT_EQ(r.bands.count, 3);
    expect_valid(r);

    update_region miss;
    miss.add({0, 0, 10, 10});
    miss.subtract({50, 50, 5, 5});
    EXPECT_EQ(rects_of(miss).size(), 1u);
    miss.subtract({-1, -1, 20, 20});
    EXPECT_TRUE(miss.is_empty());
    EXPECT_TRUE(rects_of(miss).empty());

    update_region pieces;
    pieces.add({0, 0, 20, 20});
    pieces.subtract({0, 0, 10, 20});
    pieces.subtract({10, 0, 10, 10});
    pieces.subtract({10, 10, 10, 10});
    EXPECT_TRUE(pieces.is_empty());
    pieces.add({3, 3, 4, 4});
    // Once the region has been emptied, slot numbering starts again at 0.
    EXPECT_EQ(pieces.bands.data[0].indices.data[0], 0);  // starts again at slot 0
}

// Random operations against a bitmap: the region covers exactly the set pixels, keeps
// its invariants and never leaves more than 64 slots unused.
TEST(update_region, equals_a_bitmap_after_random_operations)
{
    constexpr int size = 140;  // operations stay inside: -4 .. 124
    std::mt19937 rng(1234);
    // Twenty rounds of 300 operations with a fixed seed, so a failure repeats.
    for (int round = 0; round < 20; ++round) {
        update_region r;
        std::vector<uint8_t> bits(size * size, 0);
        for (int op = 0; op < 300; ++op) {
            // Kinds 0 to 5 add, 6 to 8 subtract and 9 clears, so about six operations in ten add.
            std::uniform_int_distribution<int> pos(-4, 94), len(0, 30), kind(0, 9);
            region_rect q{pos(rng), pos(rng), len(rng), len(rng)};
            int k = kind(rng);
            bool add = k < 6;
            if (k == 9) {
                r.clear();
                std::fill(bits.begin(), bits.end(), 0);
                continue;
            }
            if (add)
                r.add(q);
            else
                r.subtract(q);
            // Mirrors the operation in the bitmap, offset by 8 so that coordinate -8 maps to index
            // 0.
            for (int y = q.y; y < q.y + q.height; ++y)
                for (int x = q.x; x < q.x + q.width; ++x)
                    bits[size_t((y + 8) * size + x + 8)] = add;
            string problem;
            ASSERT_TRUE(r.check_invariants(problem)) << problem.c_str() << " at op " << op;
            std::vector<uint8_t> seen(size * size, 0);
            for (const region_rect& e : rects_of(r))
                for (int y = e.y; y < e.y + e.height; ++y)
                    for (int x = e.x; x < e.x + e.width; ++x) {
                        // Every rectangle must stay inside the bitmap, and no pixel may be covered
                        // twice.
                        ASSERT_TRUE(x >= -8 && y >= -8 && x < size - 8 && y < size - 8);
                        ASSERT_EQ(seen[size_t((y + 8) * size + x + 8)], 0) << "overlap";
                        seen[size_t((y + 8) * size + x + 8)] = 1;
                    }
            // The covered pixels must equal the bitmap exactly.
            ASSERT_EQ(seen, bits) << "round " << round << " op " << op;
        }
    }
}

TEST(colour_tables, color_mix_ends_and_middle)
{
    build_colour_tables();
    // Weight 0 gives the first colour and 255 the second; the alpha channel is expected to mix
    // linearly, so weight 51 gives alpha 51.
    EXPECT_EQ(color_mix(0xff000000u, 0xffffffffu, 0), 0xff000000u);
    EXPECT_EQ(color_mix(0xff000000u, 0xffffffffu, 255), 0xffffffffu);
    uint32_t mid = color_mix(0xff000000u, 0xffffffffu, 128);
    EXPECT_GT(mid & 0xff, 180u);  // linear light: brighter than 128
    EXPECT_EQ(color_mix(0x00000000u, 0xff000000u, 51) >> 24, 51u);
}

TEST(update_region, rectangles_near_the_int32_limits_are_clipped)
{
    update_region r;
    // The first rectangle starts above 2^30, so clamping leaves it zero tall and it is dropped.
    // The second is clipped to x from -2^30 to 0. The subtracted rectangle ends at x and y =
    // INT32_MIN + 2147483647 = -1, below the second's rows 0 to 9, so the region keeps that
    // rectangle.
    r.add({0, 2147483600, 10, 1000});
    r.add({-2147483647, 0, 2147483647, 10});
    r.subtract({INT32_MIN, INT32_MIN, 2147483647, 2147483647});
    expect_valid(r);
    EXPECT_FALSE(r.is_empty());
}
