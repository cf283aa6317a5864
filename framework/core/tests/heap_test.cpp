/*
 * Tests the heap counters. Every block from mem_alloc or mem_alloc_aligned adds one to the block
 * count and at least its size to the byte count, and freeing returns both exactly. The totals stay
 * exact across threads that allocate, free other threads' blocks and end.
 */
#include "framework/core/heap.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tessel;

TEST(heap, free_of_null_changes_nothing)
{
    uint64_t blocks = heap_block_count(), bytes = heap_byte_count();
    mem_free(nullptr);
    mem_free_aligned(nullptr, 64);
    EXPECT_EQ(heap_block_count(), blocks);
    EXPECT_EQ(heap_byte_count(), bytes);
}

TEST(heap, plain_blocks_are_counted_by_usable_size_and_uncounted_exactly)
{
    // Size 0 must still yield a non-null block counted once; 1 << 20 covers a large request.
    for (size_t size : {size_t(0), size_t(1), size_t(24), size_t(1000), size_t(1) << 20}) {
        uint64_t blocks = heap_block_count(), bytes = heap_byte_count();
        void* p = mem_alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap_block_count(), blocks + 1);
        // Bytes are counted by usable size, which may exceed the request, so only a lower bound is
        // checked here.
        EXPECT_GE(heap_byte_count(), bytes + size);
        mem_free(p);
        EXPECT_EQ(heap_block_count(), blocks) << size;
        EXPECT_EQ(heap_byte_count(), bytes) << size;
    }
}

TEST(heap, aligned_blocks_are_aligned_and_uncounted_exactly)
{
    struct {
        size_t size, alignment;
    } cases[] = {{1, 1}, {10, 4}, {100, 8}, {100, 16}, {3000, 64}, {5000, 4096}};
    for (auto c : cases) {
        uint64_t blocks = heap_block_count(), bytes = heap_byte_count();
        int marker = 0;
        void* p = mem_alloc_aligned(&marker, c.size, c.alignment);
        ASSERT_NE(p, nullptr);
        // The returned block must differ from the pointer passed as the first argument.
        EXPECT_NE(p, static_cast<void*>(&marker));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << c.alignment;
        EXPECT_EQ(heap_block_count(), blocks + 1);
        EXPECT_GE(heap_byte_count(), bytes + c.size);
        mem_free_aligned(p, c.alignment);
        EXPECT_EQ(heap_block_count(), blocks) << c.alignment;
        EXPECT_EQ(heap_byte_count(), bytes) << c.alignment;
    }
}

TEST(heap, start_block_is_held_between_start_and_stop)
{
    uint64_t blocks = heap_block_count();
    heap_start();
    // Starts do not nest: one stop releases the block after two starts.
    heap_start();  // a second start keeps the one block
    EXPECT_EQ(heap_block_count(), blocks + 1);
    heap_stop();
    EXPECT_EQ(heap_block_count(), blocks);
}

// Each thread counts into a record of its own, handed on to later threads when it ends:
// blocks made on one thread and freed on another, and threads that come and go, leave
// the totals exact.
TEST(heap, blocks_of_other_threads_and_ended_threads_count_exactly)
{
    uint64_t blocks = heap_block_count(), bytes = heap_byte_count();
    std::vector<void*> kept(64, nullptr);
    std::thread maker([&] {
        for (void*& p : kept)
            p = mem_alloc(100);
    });
    maker.join();
    // Blocks made on a thread that has ended still count in the totals, and freeing them here on
    // another thread brings the count back exactly.
    EXPECT_EQ(heap_block_count(), blocks + kept.size());
    for (void* p : kept)
        mem_free(p);
    EXPECT_EQ(heap_block_count(), blocks);
    EXPECT_EQ(heap_byte_count(), bytes);

    // Threads one after another, each freeing its own block and leaving one behind.
    for (void*& p : kept) {
        std::thread t([&p] {
            // Each short-lived thread frees its own aligned block and leaves a 24-byte block, so
            // the totals pass through many ended threads' records.
            mem_free_aligned(mem_alloc_aligned(nullptr, 40, 64), 64);
            p = mem_alloc(24);
        });
        t.join();
    }
    EXPECT_EQ(heap_block_count(), blocks + kept.size());
    std::thread freer([&] {
        // One thread frees all 64 blocks, each made by a different thread that has already ended.
        for (void* p : kept)
            mem_free(p);
    });
    freer.join();
    EXPECT_EQ(heap_block_count(), blocks);
    EXPECT_EQ(heap_byte_count(), bytes);
}
