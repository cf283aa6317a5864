#include "framework/core/block_pool.h"

#include "framework/core/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace tessel;

namespace {

// Platforms without a reserved range (and AddressSanitizer builds) take every block
// from the heap.
bool pool_in_use()
{
    block_pool_cursor probe;
    void* p = probe.take(8);
    if (!p)
        return false;
    mem_free(p);
    return true;
}

uintptr_t chunk_base(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) & ~uintptr_t((64 << 10) - 1);
}

}  // namespace

// Blocks are counted as heap blocks, given back through either free, and larger
// requests than the pool serves are refused.
TEST(block_pool, blocks_are_counted_and_freed_as_heap_blocks)
{
    if (!pool_in_use())
        GTEST_SKIP() << "no pool here";
    uint64_t blocks = heap_block_count(), bytes = heap_byte_count();
    block_pool_cursor cursor;
    void* a = cursor.take(24);
    void* b = cursor.take(block_pool_cursor::largest_block);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(cursor.take(block_pool_cursor::largest_block + 8), nullptr);
    EXPECT_TRUE(block_pool_owns(a));
    EXPECT_FALSE(block_pool_owns(&blocks));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    std::memset(a, 0xab, 24);
    std::memset(b, 0xcd, block_pool_cursor::largest_block);
    // Counted when the cursor lets go of its chunk.
    cursor.close();
    EXPECT_EQ(heap_block_count(), blocks + 2);
    EXPECT_EQ(heap_byte_count(), bytes + 24 + block_pool_cursor::largest_block);
    mem_free(a);
    mem_free_aligned(b, 8);
    EXPECT_EQ(heap_block_count(), blocks);
    EXPECT_EQ(heap_byte_count(), bytes);

    // Given back together: counted out when the batch ends; a heap block is left to
    // the caller.
    a = cursor.take(24);
    b = cursor.take(40);
    cursor.close();
    void* heap_block = mem_alloc(16);
    {
        block_pool_release release;
        EXPECT_TRUE(release.free(a));
        EXPECT_TRUE(release.free(b));
        EXPECT_FALSE(release.free(heap_block));
        EXPECT_EQ(heap_block_count(), blocks + 3);
    }
    mem_free(heap_block);
    EXPECT_EQ(heap_block_count(), blocks);
    EXPECT_EQ(heap_byte_count(), bytes);
}

// Blocks freed on another thread, before and after their cursor let go of the chunk:
// the counts return and the chunks are used again instead of new ones carved.
TEST(block_pool, chunks_are_reused_once_their_blocks_and_cursor_are_gone)
{
    if (!pool_in_use())
        GTEST_SKIP() << "no pool here";
    uint64_t blocks = heap_block_count(), bytes = heap_byte_count();
    std::set<uintptr_t> chunks;
    for (int round = 0; round < 50; ++round) {
        std::vector<void*> taken;
        block_pool_cursor cursor;
        // About three chunks' worth.
        for (int i = 0; i < 3 * 64 * 1024 / 520; ++i) {
            void* p = cursor.take(512);
            ASSERT_NE(p, nullptr);
            std::memset(p, round, 512);
            chunks.insert(chunk_base(p));
            taken.push_back(p);
        }
        // Half go while the cursor still holds its chunk, the rest after.
        std::thread first([&] {
            for (size_t i = 0; i < taken.size(); i += 2)
                mem_free(taken[i]);
        });
        first.join();
        cursor.close();
        std::thread rest([&] {
            for (size_t i = 1; i < taken.size(); i += 2)
                mem_free(taken[i]);
        });
        rest.join();
    }
    EXPECT_LE(chunks.size(), 8u);
    EXPECT_EQ(heap_block_count(), blocks);
    EXPECT_EQ(heap_byte_count(), bytes);
}

// Two threads carve blocks and hand them to each other to free, their chunks retiring
// and being taken again meanwhile.
TEST(block_pool, threads_free_each_others_blocks)
{
    if (!pool_in_use())
        GTEST_SKIP() << "no pool here";
    uint64_t blocks = heap_block_count();
    std::vector<void*> made[2];
    auto make = [&](int k) {
        block_pool_cursor cursor;
        for (int i = 0; i < 20000; ++i) {
            void* p = cursor.take(size_t(8 + (i % 40) * 8));
            ASSERT_NE(p, nullptr);
            std::memset(p, k, 8);
            made[k].push_back(p);
        }
    };
    std::thread a(make, 0), b(make, 1);
    a.join();
    b.join();
    std::thread fa([&] {
        for (void* p : made[1])
            mem_free(p);
    });
    std::thread fb([&] {
        block_pool_cursor cursor;
        for (void* p : made[0]) {
            mem_free(p);
            mem_free(cursor.take(64));
        }
    });
    fa.join();
    fb.join();
    EXPECT_EQ(heap_block_count(), blocks);
}
