// The glyph cache's bounds: entries leave least recently used first once a table is at
// its count or past its byte budget; a slot given to another glyph does not bring back
// coverage kept for the glyph before.
#include "framework/graphics/glyph_cache.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

glyph_key key_of(int32_t index)
{
    glyph_key k;
    k.face = 1;
    k.index = index;
    k.oversampling = 16;
    k.m[0] = k.m[3] = 0.01;
    k.phase_y = 0.25;
    k.flatness = 0.5f;
    return k;
}

coverage_key coverage_of(const kept_glyph* glyph, double phase)
{
    coverage_key k;
    k.glyph = glyph;
    k.glyph_built = glyph ? glyph->built : 0;
    k.phase = phase;
    k.rule = fill_rule_non_zero;
    return k;
}

TEST(glyph_cache, glyphs_leave_least_recently_used_first_at_their_count)
{
    glyph_cache cache;
    bool found = true;
    cache.glyph_slot(key_of(0), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(cache.glyph_slot(key_of(0), found).state, kept_glyph::seen);
    EXPECT_TRUE(found);
    // Glyph 0 is looked up again after every new one, so it stays the most recent.
    for (int32_t i = 1; i < glyph_cache::max_glyphs + 100; ++i) {
        cache.glyph_slot(key_of(i), found);
        EXPECT_FALSE(found);
        cache.glyph_slot(key_of(0), found);
        ASSERT_TRUE(found) << i;
    }
    EXPECT_EQ(cache.glyph_count(), glyph_cache::max_glyphs);
    // The oldest of the others left, the newest stayed.
    cache.glyph_slot(key_of(glyph_cache::max_glyphs + 99), found);
    EXPECT_TRUE(found);
    cache.glyph_slot(key_of(1), found);
    EXPECT_FALSE(found);
    // Keys differing in any part are other glyphs.
    glyph_key other = key_of(0);
    other.phase_y = 0.5;
    cache.glyph_slot(other, found);
    EXPECT_FALSE(found);
}

TEST(glyph_cache, glyph_edges_stay_within_their_budget)
{
    glyph_cache cache;
    bool found = false;
    // Each glyph holds 1024 segment ends and 512 edges, 32 KiB in all.
    int32_t per_glyph = 1024 * int32_t(sizeof(point2)) + 512 * int32_t(sizeof(kept_edge));
    int32_t count = int32_t(glyph_cache::glyph_budget / per_glyph) + 50;
    for (int32_t i = 0; i < count; ++i) {
        kept_glyph& k = cache.glyph_slot(key_of(i), found);
        k.segments.resize(1024);
        k.edges.resize(512);
        k.state = kept_glyph::kept;
        cache.glyph_filled(k);
        ASSERT_LE(cache.glyph_bytes(), glyph_cache::glyph_budget);
        cache.glyph_slot(key_of(0), found);  // kept in use throughout
        ASSERT_TRUE(found);
    }
    EXPECT_EQ(cache.glyph_bytes(), int64_t(cache.glyph_count()) * per_glyph);
    cache.glyph_slot(key_of(1), found);
    EXPECT_FALSE(found);
    cache.glyph_slot(key_of(count - 1), found);
    EXPECT_TRUE(found);
}

TEST(glyph_cache, coverage_leaves_least_recently_used_first)
{
    glyph_cache cache;
    bool found = false;
    kept_glyph& g = cache.glyph_slot(key_of(7), found);
    coverage_key hot = coverage_of(&g, 0.5);
    cache.add_coverage(hot);
    // By count: entries without runs.
    for (int32_t i = 0; i < glyph_cache::max_coverage_entries + 10; ++i) {
        cache.add_coverage(coverage_of(&g, 1.0 / (i + 3)));
        ASSERT_NE(cache.find_coverage(hot), nullptr) << i;
    }
    EXPECT_EQ(cache.coverage_count(), glyph_cache::max_coverage_entries);
    EXPECT_EQ(cache.find_coverage(coverage_of(&g, 1.0 / 3)), nullptr);
    EXPECT_NE(cache.find_coverage(coverage_of(&g, 1.0 / (glyph_cache::max_coverage_entries + 12))), nullptr);
    // By bytes: entries of 2048 runs each.
    cache.clear();
    kept_glyph& h = cache.glyph_slot(key_of(8), found);
    int64_t per_entry = glyph_cache::max_coverage_runs * int64_t(sizeof(coverage_run));
    int32_t count = int32_t(glyph_cache::coverage_budget / per_entry) + 20;
    for (int32_t i = 0; i < count; ++i) {
        kept_coverage& c = cache.add_coverage(coverage_of(&h, i / 1024.0));
        c.runs.resize(glyph_cache::max_coverage_runs);
        c.state = kept_coverage::kept;
        cache.coverage_filled(c);
        ASSERT_LE(cache.coverage_bytes(), glyph_cache::coverage_budget);
    }
    EXPECT_EQ(cache.coverage_bytes(), cache.coverage_count() * per_entry);
    EXPECT_EQ(cache.find_coverage(coverage_of(&h, 0)), nullptr);
    kept_coverage* last = cache.find_coverage(coverage_of(&h, (count - 1) / 1024.0));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->runs.count, glyph_cache::max_coverage_runs);
}

TEST(glyph_cache, a_slot_given_to_another_glyph_finds_none_of_the_old_coverage)
{
    glyph_cache cache;
    bool found = false;
    kept_glyph* first = &cache.glyph_slot(key_of(0), found);
    coverage_key old_key = coverage_of(first, 0.25);
    cache.add_coverage(old_key).state = kept_coverage::kept;
    // Fill the table so that glyph 0's slot goes to a later glyph.
    kept_glyph* reused = nullptr;
    for (int32_t i = 1; i <= glyph_cache::max_glyphs && !reused; ++i) {
        kept_glyph* k = &cache.glyph_slot(key_of(i), found);
        if (k == first)
            reused = k;
    }
    ASSERT_NE(reused, nullptr);
    EXPECT_NE(reused->built, old_key.glyph_built);
    EXPECT_EQ(cache.find_coverage(coverage_of(reused, 0.25)), nullptr);
}

}  // namespace
}  // namespace tessel
