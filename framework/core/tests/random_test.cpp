/*
 * Tests the Mersenne Twister generator against a fixed value and std::mt19937, its saved state of
 * 624 words plus an index and how damaged or short state is refused, the two-word rng64 generator
 * and its seeding, the ranged draws built on it, and entropy seeding.
 */
#include "framework/core/memory_stream.h"
#include "framework/core/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace tessel;

TEST(mt19937, matches_reference_sequence)
{
    mt19937 standard_check;
    standard_check.seed(5489);
    uint32_t value = 0;
    for (int i = 0; i < 10000; ++i)
        value = standard_check.next();
    // The 10000th draw after seeding 5489 is compared against a fixed value.
    EXPECT_EQ(value, 4123659995u);

    mt19937 ours;  // seeded with 0xfacebabe
    std::mt19937 reference(0xfacebabe);
    // 2000 draws cross three regenerations of the 624-word state (3 × 624 = 1872), so the refill
    // is checked against the standard library too.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(ours.next(), reference()) << i;
}

TEST(mt19937, saved_state_continues_the_sequence)
{
    mt19937 g;
    // 700 draws leave the index 76 words into the second block, so the saved index is not at a
    // block boundary.
    for (int i = 0; i < 700; ++i)
        g.next();
    memory_stream saved;
    ASSERT_TRUE(g.save_state(saved));
    EXPECT_EQ(saved.size(), mt19937::saved_size);
    // 624 words of 4 bytes make 2496 bytes, followed by the 4-byte index: 2500.
    EXPECT_EQ(saved.size(), 2500);

    mt19937 restored;
    // Seeding differently first shows that load_state replaces the whole state.
    restored.seed(1);
    saved.rewind();
    ASSERT_TRUE(restored.load_state(saved));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(restored.next(), g.next());

    memory_stream view("x", 1);
    EXPECT_FALSE(g.save_state(view));  // not writable
}

TEST(mt19937, damaged_state_is_refused_and_changes_nothing)
{
    mt19937 g;
    memory_stream saved;
    ASSERT_TRUE(g.save_state(saved));
    // The index is the last four bytes of the saved state.
    uint8_t* index = saved.owned_data() + 2496;

    struct {
        uint32_t index;
        bool accepted;
    } cases[] = {{0, true}, {623, true}, {624, true}, {625, false}, {0xffffffff, false}};
    for (const auto& c : cases) {
        std::memcpy(index, &c.index, 4);  // little-endian build
        mt19937 target;
        target.seed(77);
        mt19937 untouched;
        untouched.seed(77);
        saved.rewind();
        EXPECT_EQ(target.load_state(saved), c.accepted) << c.index;
        // A refused load must leave the target drawing exactly as a twin seeded the same way.
        if (!c.accepted)
            EXPECT_EQ(target.next(), untouched.next()) << c.index;
        else
            target.next();  // any accepted index draws within the state
    }

    // A short read fails and leaves the generator as it was.
    memory_stream truncated(saved.data(), 1000);
    mt19937 target;
    target.seed(5);
    mt19937 untouched;
    untouched.seed(5);
    // Only 1000 of the 2500 bytes are there, so the read comes up short.
    EXPECT_FALSE(target.load_state(truncated));
    EXPECT_EQ(target.next(), untouched.next());
}

TEST(mt19937, index_624_means_every_word_used)
{
    // A state saved with index 0 (fresh) and the same words with index 624 must both
    // regenerate before the next draw.
    mt19937 g;
    memory_stream saved;
    g.save_state(saved);
    uint32_t full = 624;
    std::memcpy(saved.owned_data() + 2496, &full, 4);
    saved.rewind();
    mt19937 h;
    ASSERT_TRUE(h.load_state(saved));
    EXPECT_EQ(h.next(), g.next());
}

TEST(rng64, seeding_and_steps)
{
    rng64 fresh;
    EXPECT_EQ(fresh.s, 0x4d6cf99cc6d9b25du);
    EXPECT_EQ(fresh.t, 0x358a3079bea50886u);

    // One step by hand from the default words.
    uint64_t s = fresh.s, t = fresh.t;
    uint64_t x = s ^ 0x9576080c75ecfc58u;
    uint64_t y = t ^ 0xcf14f4ebc5462216u;
    uint64_t new_t = t + ((x << 55) | (x >> 9));
    uint64_t new_s = s + ((y >> 1) | (y << 63));
    // next returns the updated t and also updates s, as worked out by hand above.
    EXPECT_EQ(fresh.next(), new_t);
    EXPECT_EQ(fresh.s, new_s);

    rng64 a, b, manual;
    a.seed(42);
    b.seed(42);
    // seed(42) is expected to equal putting 42 in both words and stepping 64 times.
    manual.s = manual.t = 42;
    for (int i = 0; i < 64; ++i)
        manual.next();
    EXPECT_EQ(a.s, manual.s);
    EXPECT_EQ(a.t, manual.t);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.next(), b.next());
}

TEST(rng64_range, draws_stay_in_range_and_cover_it)
{
    rng64 g;
    g.seed(7);
    struct {
        int64_t size;
        int bits;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {324, 9}, {960, 10}, {1024, 10}, {1025, 11}};
    for (const auto& c : cases) {
        rng64_range r(g, 100, c.size);
        EXPECT_EQ(r.bits_per_draw(), c.bits) << c.size;
        EXPECT_EQ(r.mask(), (uint64_t(1) << c.bits) - 1);
        std::vector<int> seen(size_t(c.size), 0);
        for (int i = 0; i < 20000; ++i) {
            int64_t v = r.next();
            ASSERT_GE(v, 100);
            ASSERT_LT(v, 100 + c.size);
            seen[size_t(v - 100)] = 1;
        }
        // 20000 draws must reach every value of the range, up to 1025 values.
        for (int64_t k = 0; k < c.size; ++k)
            EXPECT_TRUE(seen[size_t(k)]) << c.size << " never drew " << k;
    }
}

TEST(rng64_range, size_one_never_advances_the_generator)
{
    rng64 g;
    g.seed(3);
    rng64 copy = g;
    rng64_range r(g, -5, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.next(), -5);
    // With size 1 the only answer is the base, given without stepping g, so its words still match
    // the copy.
    EXPECT_EQ(g.s, copy.s);
    EXPECT_EQ(g.t, copy.t);

    rng64_range empty(g, 9, 0);
    // A size of 0 also returns the base.
    EXPECT_EQ(empty.next(), 9);
}

TEST(random, entropy_seeds_differ)
{
    mt19937 a, b;
    a.seed_from_entropy();
    b.seed_from_entropy();  // the call counter alone makes the pools differ
    EXPECT_NE(a.next(), b.next());
    rng64 c, d;
    c.seed_from_entropy();
    d.seed_from_entropy();
    EXPECT_NE(c.next(), d.next());
}
