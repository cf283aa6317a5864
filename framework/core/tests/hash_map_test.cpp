/*
 * Tests the hash maps: fixed hashes of integers and pointers, bucket growth, and dense entry
 * storage where erasing moves the last entry into the hole. It also checks agreement with
 * std::unordered_map over random edits, bucket shrinking, and string keys given as string,
 * text_ref or literal without leaking heap blocks.
 */
#include "framework/core/hash_map.h"
#include "framework/core/heap.h"
#include "framework/core/string_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

using namespace tessel;

TEST(hash_map, integer_and_pointer_hashes)
{
    const std::pair<uint32_t, uint32_t> h32[] = {
        {0, 0}, {1, 0xedca2fc1}, {0x12345678, 0xb2e35b74}, {0xffffffff, 0x85471b19}};
    for (auto [key, h] : h32)
        EXPECT_EQ(hash_u32(key), h) << key;
    const std::pair<uint64_t, uint32_t> h64[] = {{0, 0}, {1, 0x8e92afc1}, {0x123456789abcdef0ull, 0x22c89af4}};
    for (auto [key, h] : h64)
        EXPECT_EQ(hash_u64(key), h) << key;
    int x = 0;
    int* p = &x;
    // The pointer hash must equal the hash of the pointer variable's own 8 bytes.
    EXPECT_EQ(hash_pointer(p), hash_bytes(reinterpret_cast<const char*>(&p), 8));
}

TEST(hash_map, buckets_double_as_entries_arrive)
{
    hash_map<int32_t, int32_t> m;
    // A map with no buckets yet fails every lookup with -1.
    EXPECT_EQ(m.find(7), -1);
    EXPECT_EQ(m.bucket_count(), 0);
    struct step {
        int32_t key;
        int32_t buckets;
    };
    const step steps[] = {{10, 1}, {20, 2}, {30, 4}, {40, 8}, {50, 8}};
    for (int32_t i = 0; i < 5; ++i) {
        bool inserted = false;
        EXPECT_EQ(m.find_or_insert(steps[i].key, &inserted), i);
        EXPECT_TRUE(inserted);
        EXPECT_EQ(m[i].value, 0);  // a new entry holds the default
        m[i].value = steps[i].key * 2;
        EXPECT_EQ(m.bucket_count(), steps[i].buckets);
        // Entries take indexes 0, 1, 2 and on in insertion order, and every earlier key must still
        // be found at its index after each regrowth.
        for (int32_t j = 0; j <= i; ++j)
            EXPECT_EQ(m.find(steps[j].key), j);
    }
    bool inserted = true;
    // A key already present returns its old index and sets inserted to false.
    EXPECT_EQ(m.find_or_insert(30, &inserted), 2);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(m.count(), 5);
    EXPECT_EQ(m.find(60), -1);
    EXPECT_EQ(*m.lookup(40), 80);
    EXPECT_EQ(m.lookup(41), nullptr);
}

TEST(hash_map, erase_moves_the_last_entry_into_the_hole)
{
    hash_map<int64_t, int32_t> m;
    m.value_of(int64_t(100)) = 1;
    m.value_of(int64_t(200)) = 2;
    m.value_of(int64_t(300)) = 3;
    // Erasing index 0 moves 300, the last entry, into slot 0 and returns 0. Later, erasing the
    // last slot moves nothing and returns -1.
    EXPECT_EQ(m.erase(0), 0);
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m[0].key, 300);
    EXPECT_EQ(m[0].value, 3);
    EXPECT_EQ(m.find(int64_t(100)), -1);
    EXPECT_EQ(m.find(int64_t(200)), 1);
    EXPECT_EQ(m.find(int64_t(300)), 0);
    EXPECT_EQ(m.erase(1), -1);
    EXPECT_EQ(m.find(int64_t(300)), 0);
    EXPECT_EQ(m.erase(0), -1);
    EXPECT_EQ(m.find(int64_t(300)), -1);
    EXPECT_EQ(m.count(), 0);
}

TEST(hash_map, random_inserts_and_erases_agree_with_a_reference)
{
    // The fixed seed makes the run repeatable, and keys below 500 make repeated keys and erases of
    // present keys frequent.
    std::mt19937 rng(12345);
    hash_map<uint32_t, uint32_t> m;
    std::unordered_map<uint32_t, uint32_t> ref;
    for (int round = 0; round < 20000; ++round) {
        uint32_t key = rng() % 500;
        // About a third of the rounds erase; the rest insert or overwrite.
        if (rng() % 3 == 0) {
            int32_t i = m.find(key);
            ASSERT_EQ(i >= 0, ref.count(key) == 1);
            if (i >= 0) {
                int32_t moved = m.erase(i);
                ref.erase(key);
                if (moved >= 0) {
                    // erase returns the index it refilled, which is the erased one, and the moved
                    // key must be found there.
                    EXPECT_EQ(moved, i);
                    EXPECT_EQ(m.find(m[i].key), i);
                }
                if (round % 7 == 0)
                    m.shrink_buckets();
            }
        } else {
            m.value_of(key) = uint32_t(round);
            ref[key] = uint32_t(round);
        }
        ASSERT_EQ(m.count(), int32_t(ref.size()));
        // The bucket count never falls below the entry count, even right after a shrink.
        ASSERT_GE(m.bucket_count(), m.count());
    }
    for (const auto& [key, value] : ref) {
        uint32_t* v = m.lookup(key);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, value);
    }
    // Each bucket holds a chain that ends: walk them all and count every entry once.
    int32_t seen = 0;
    for (int32_t b = 0; b < m.bucket_count(); ++b) {
        for (int32_t i = m.buckets[b]; i >= 0; i = m[i].next) {
            // Stops a looping chain from spinning forever: seeing more entries than are stored
            // fails the test.
            ASSERT_LT(seen, m.count());
            // Masking with bucket_count - 1 picks the bucket, so counts are powers of two; each
            // entry must sit in the chain its hash selects.
            EXPECT_EQ(hash_u32(m[i].key) & uint32_t(m.bucket_count() - 1), uint32_t(b));
            ++seen;
        }
    }
    EXPECT_EQ(seen, m.count());
}

TEST(hash_map, shrink_buckets_after_erasing)
{
    // The registry form doubles only once the entries exceed the buckets.
    hash_set<void*, hash_growth::past_count> threads;
    int slots[40];
    for (int i = 0; i < 40; ++i) {
        threads.find_or_insert(&slots[i]);
        if (i == 3) {
            // Four entries fit in four buckets with no doubling yet, since the count has not
            // passed the buckets.
            EXPECT_EQ(threads.bucket_count(), 4);
        }
    }
    EXPECT_EQ(threads.bucket_count(), 64);
    for (int i = 0; i < 38; ++i) {
        threads.erase(threads.find(&slots[i]));
        threads.shrink_buckets();
    }
    EXPECT_EQ(threads.count(), 2);
    EXPECT_LE(threads.bucket_count(), 16);  // one halving per erase
    EXPECT_EQ(threads.find(&slots[39]) >= 0, true);
    EXPECT_EQ(threads.find(&slots[0]), -1);
}

TEST(string_map, lookups_by_string_text_ref_and_literal)
{
    // Comparing the heap block count before and after the scope shows that the map, its keys and
    // values, and the set free every block they took.
    uint64_t blocks = heap_block_count();
    {
        string_map tags;
        tags.value_of(text_ref::literal("White")) = "Carlsen";
        tags.value_of(string("Black")) = "Caruana";
        tags.value_of("Result") = "1-0";
        EXPECT_EQ(tags.count(), 3);

        EXPECT_EQ(tags.find_literal("White"), 0);
        EXPECT_EQ(tags.find_literal("Black"), 1);
        // Lookup by literal compares whole keys, so a prefix misses.
        EXPECT_EQ(tags.find_literal("Whit"), -1);
        EXPECT_EQ(tags.find("Result"), 2);
        EXPECT_TRUE(tags[1].value.equals_cstr("Caruana"));

        // A text_ref with hash 0 has it filled in by the lookup.
        const char raw[] = "Black and more";
        // A 5-character view into a longer buffer; its hash starts at 0, meaning not yet computed.
        text_ref key = text_ref::from_chars(raw, 5);
        EXPECT_EQ(key.hash, 0u);
        EXPECT_EQ(tags.find(key), 1);
        EXPECT_EQ(key.hash, hash_bytes("Black", 5));

        // Keys hash alike whatever form they were given in.
        EXPECT_EQ(tags[0].key.hash(), hash_literal("White"));

        // Inserting a copy of a stored key while the entries grow.
        string_set names;
        names.find_or_insert(string("a"));
        for (int i = 0; i < 10; ++i)
            names.find_or_insert(names[0].key);
        EXPECT_EQ(names.count(), 1);
    }
    EXPECT_EQ(heap_block_count(), blocks);

    string_map empty;
    text_ref probe = text_ref::from_chars("x", 1);
    EXPECT_EQ(empty.find(probe), -1);
    EXPECT_EQ(probe.hash, 0u);  // never hashed: the map has no buckets
}

TEST(string_map, many_keys)
{
    hash_map<string, int32_t> m;
    for (int i = 0; i < 1000; ++i)
        m.value_of(string(std::to_string(i).c_str())) = i;
    EXPECT_EQ(m.bucket_count(), 1024);
    for (int i = 0; i < 1000; i += 37) {
        std::string s = std::to_string(i);
        int32_t* v = m.lookup(text_ref::from_chars(s.c_str(), int32_t(s.size())));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, i);
    }
    EXPECT_EQ(m.find("1000"), -1);
    // clear drops the buckets too, so the next insert starts again at one bucket.
    m.clear();
    EXPECT_EQ(m.find("1"), -1);
    m.value_of("1") = 5;
    EXPECT_EQ(m.bucket_count(), 1);
}
