/*
 * Tests a pool that hands out fixed-size items from chunks it takes from the heap: how chunks are
 * added and kept, how freed slots come back, alignment, frees from another thread, concurrent use,
 * the typed accessors and the process-wide free. heap_block_count is read before and after to show
 * that each chunk costs exactly one heap block.
 */
#include "framework/core/heap.h"
#include "framework/core/object_pool.h"
#include "framework/core/thread_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;

TEST(object_pool, seventeenth_item_adds_a_chunk_and_emptying_keeps_one)
{
    // Items of 40 bytes, 16 to a chunk: the first 16 allocations fill one chunk and the 17th needs
    // a second, hence two heap blocks over the baseline.
    object_pool pool("test_item", 40, 16);
    thread_index();  // the thread's own record is made on first use, not by the pool
    uint64_t blocks = heap_block_count();
    std::vector<void*> items;
    for (int i = 0; i < 16; ++i)
        items.push_back(pool.alloc());
    EXPECT_EQ(pool.chunk_count(), 1);
    items.push_back(pool.alloc());
    EXPECT_EQ(pool.chunk_count(), 2);
    EXPECT_EQ(pool.live_count(), 17);
    EXPECT_EQ(heap_block_count(), blocks + 2);

    for (void* item : items)
        pool::free_object(item);
    EXPECT_EQ(pool.live_count(), 0);
    // With every item freed, one chunk stays for later allocations, so one block remains above the
    // baseline.
    EXPECT_EQ(pool.chunk_count(), 1);
    EXPECT_EQ(heap_block_count(), blocks + 1);
}

TEST(object_pool, items_are_distinct_writable_and_recycled)
{
    // 24-byte items hold three int64 values, and 10 items at 4 per chunk span three chunks;
    // overlapping slots would show up as a wrong sum below.
    object_pool pool("test_item", 24, 4);
    std::vector<int64_t*> items;
    for (int i = 0; i < 10; ++i) {
        auto* p = static_cast<int64_t*>(pool.alloc());
        p[0] = p[1] = p[2] = i;
        items.push_back(p);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(items[i][0] + items[i][2], 2 * i);
    // A freed item is the next one handed out from its chunk.
    pool::free_object(items[5]);
    EXPECT_EQ(pool.alloc(), items[5]);
    for (auto* p : items)
        pool::free_object(p);
    EXPECT_EQ(pool.live_count(), 0);
}

TEST(object_pool, emptied_chunk_is_reused_from_its_first_slot)
{
    object_pool pool("test_item", 32, 8);
    std::vector<void*> items;
    for (int i = 0; i < 8; ++i)
        items.push_back(pool.alloc());
    void* first = items[0];
    // Freed from last to first, so items[0] is freed last and the next allocation returns it.
    for (int i = 7; i >= 0; --i)
        pool::free_object(items[i]);
    EXPECT_EQ(pool.alloc(), first);
    pool::free_object(first);
}

TEST(object_pool, items_honour_the_alignment)
{
    for (size_t alignment : {size_t(4), size_t(8), size_t(16), size_t(32), size_t(64), size_t(128)}) {
        object_pool pool("test_aligned", 20, 16, alignment);
        std::vector<void*> items;
        for (int i = 0; i < 40; ++i) {
            items.push_back(pool.alloc());
            // Alignments below 8 are checked against 8, so every item is at least 8-byte aligned;
            // 40 items of 20 bytes at 16 per chunk cross into three chunks.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(items.back()) % (alignment < 8 ? 8 : alignment), 0u);
        }
        for (void* p : items)
            pool::free_object(p);
    }
}

TEST(object_pool, item_freed_on_another_thread_returns_to_its_sub_pool)
{
    object_pool pool("test_item", 16, 16);
    void* item = pool.alloc();
    std::thread t([item] { pool::free_object(item); });
    t.join();
    // Sub-pool 0 holds the item allocated on this thread; the free done on the other thread still
    // brings its count to zero, and the slot is handed out again here.
    EXPECT_EQ(pool.sub(0).live_count, 0);
    EXPECT_EQ(pool.alloc(), item);
    pool::free_object(item);
    // A null pointer goes to free_object too, and the test expects it to be accepted.
    pool::free_object(nullptr);
}

TEST(object_pool, threads_allocating_and_freeing_at_once_lose_nothing)
{
    object_pool pool("test_item", 48, 16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, t] {
            std::vector<int*> mine;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 20; ++i) {
                    // Each of four threads takes 20 items per round and stamps them with its own
                    // index; a wrong value at the check would mean two threads got the same item.
                    auto* p = static_cast<int*>(pool.alloc());
                    *p = t;
                    mine.push_back(p);
                }
                for (int* p : mine)
                    EXPECT_EQ(*p, t);
                for (int* p : mine)
                    pool::free_object(p);
                mine.clear();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pool.live_count(), 0);
    // After 4 × 200 × 20 = 16000 allocations and as many frees, the pool is back to no live items
    // and its one kept chunk.
    EXPECT_EQ(pool.chunk_count(), 1);
}

struct pooled_pair {
    TESSEL_POOL_NAME("pooled_pair", 16);
    int64_t a, b;
    pooled_pair(int64_t x, int64_t y) : a(x), b(y) {}
};

TEST(object_pool, typed_accessor_builds_one_pool_per_type)
{
    pooled_pair* p = pool_new<pooled_pair>(3, 4);
    EXPECT_EQ(p->a + p->b, 7);
    // pool_of gives the type's pool under the name from TESSEL_POOL_NAME, and that pool counts the
    // item made by pool_new.
    EXPECT_STREQ(pool_of<pooled_pair>().name(), "pooled_pair");
    EXPECT_EQ(pool_of<pooled_pair>().live_count(), 1);
    pool_delete(p);
    EXPECT_EQ(pool_of<pooled_pair>().live_count(), 0);
}

// Runs in a child process: emptying every pool would pull items from under other
// tests of this program.
TEST(object_pool, free_all_pools_empties_every_pool)
{
    // Re-run the program for the child rather than fork it: other tests may have left
    // threads that hold locks.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            object_pool pool("test_item", 16, 16);
            thread_index();
            uint64_t blocks = heap_block_count();
            (void)pool.alloc();
            bool ok = heap_block_count() == blocks + 1;
            free_all_pools();
            // Other pools of this program may have had chunks too.
            ok = ok && pool.chunk_count() == 0 && heap_block_count() <= blocks;
            pool::free_object(pool.alloc());  // the pool still works afterwards
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Puts back the style read before, so later death tests run as configured.
    GTEST_FLAG_SET(death_test_style, style);
}
