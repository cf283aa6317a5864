/*
 * Tests the scratch arena, which carves allocations from one heap block by moving a top pointer
 * and sends requests that do not fit to the heap. Allocations go through realloc with a null
 * pointer and are freed with the same alignment. Each test checks ownership, block size, live
 * count, the top against the block start, or the heap's block count, so that nothing is lost or
 * leaked. The last test reaches the per-thread arena through the free functions and releases it at
 * the end.
 */
#include "framework/core/heap.h"
#include "framework/core/scratch_arena.h"

#include <gtest/gtest.h>

using namespace tessel;

TEST(scratch_arena, first_block_then_heap_then_enlarged_block)
{
    scratch_arena arena(2048, scratch_arena::thread_limit);
    // The first request creates the block at the size given to the constructor, 2048 bytes.
    void* a = arena.realloc(nullptr, 100, 8);
    EXPECT_EQ(arena.block_size(), 2048u);
    EXPECT_TRUE(arena.owns(a));

    uint64_t blocks = heap_block_count();
    // 3000 bytes do not fit the 2048-byte block, so they come from the heap as one extra heap
    // block, and free hands that block back.
    void* big = arena.realloc(nullptr, 3000, 8);
    EXPECT_FALSE(arena.owns(big));
    EXPECT_EQ(heap_block_count(), blocks + 1);
    arena.free(big, 8);
    arena.free(a, 8);
    EXPECT_EQ(heap_block_count(), blocks);

    // With the arena empty again, the same 3000-byte request gets a new block inside the arena;
    // the test expects 3072 bytes, more than the 3000 asked.
    void* b = arena.realloc(nullptr, 3000, 8);
    EXPECT_EQ(arena.block_size(), 3072u);
    EXPECT_TRUE(arena.owns(b));
    arena.free(b, 8);
}

TEST(scratch_arena, freeing_in_reverse_returns_the_top_to_the_start)
{
    scratch_arena arena(2048, scratch_arena::thread_limit);
    void* a = arena.realloc(nullptr, 40, 8);
    // Each request is aligned to its own alignment argument, so padding may lie between them, but
    // the addresses still rise in request order.
    void* b = arena.realloc(nullptr, 50, 16);
    void* c = arena.realloc(nullptr, 60, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(arena.live_count(), 3);
    arena.free(c, 64);
    arena.free(b, 16);
    arena.free(a, 8);
    // Freeing from the most recent down pulls the top back each time until it reaches the block
    // start.
    EXPECT_EQ(arena.top(), arena.block_begin());
    EXPECT_EQ(arena.live_count(), 0);
}

TEST(scratch_arena, any_free_order_leaves_the_arena_empty)
{
    // All six orders of freeing three allocations; every order must leave no live allocation and
    // the top at the block start.
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& order : orders) {
        scratch_arena arena(2048, scratch_arena::thread_limit);
        void* p[3];
        for (auto*& q : p)
            q = arena.realloc(nullptr, 100, 8);
        for (int i : order)
            arena.free(p[i], 8);
        EXPECT_EQ(arena.live_count(), 0);
        EXPECT_EQ(arena.top(), arena.block_begin());
    }
}

TEST(scratch_arena, freed_neighbour_lets_the_previous_one_grow_in_place)
{
    scratch_arena arena(2048, scratch_arena::thread_limit);
    auto* a = static_cast<char*>(arena.realloc(nullptr, 64, 8));
    void* b = arena.realloc(nullptr, 64, 8);
    auto* c = static_cast<char*>(arena.realloc(nullptr, 64, 8));
    void* moved = arena.realloc(a, 100, 8);  // would run into b
    EXPECT_NE(moved, a);
    arena.free(moved, 8);
    arena.free(b, 8);
    size_t room = size_t(c - a) - 8;  // up to c's header
    // With b freed, a may grow over b's space up to c's header; one byte more forces a move.
    EXPECT_EQ(arena.realloc(a, room, 8), a);
    moved = arena.realloc(a, room + 1, 8);
    EXPECT_NE(moved, a);
    arena.free(moved, 8);
    // The most recent allocation grows in place to the block end.
    EXPECT_EQ(arena.realloc(c, 1500, 8), c);
    arena.free(c, 8);
    arena.free(a, 8);
}

TEST(scratch_arena, allocate_and_free_above_a_live_one_does_not_creep)
{
    scratch_arena arena(2048, scratch_arena::thread_limit);
    // base stays live underneath, so each free of the allocation above it returns the top to where
    // first began, and 1000 rounds reuse one address instead of creeping upward.
    void* base = arena.realloc(nullptr, 16, 8);
    void* first = arena.realloc(nullptr, 32, 8);
    arena.free(first, 8);
    for (int i = 0; i < 1000; ++i) {
        void* p = arena.realloc(nullptr, 32, 8);
        EXPECT_EQ(p, first);
        arena.free(p, 8);
    }
    arena.free(base, 8);
}

TEST(scratch_arena, requests_above_the_limit_always_use_the_heap)
{
    // A 64-byte block with a limit of 256: 257 bytes exceed the limit and go to the heap, still
    // aligned to 16.
    scratch_arena arena(64, 256);
    uint64_t blocks = heap_block_count();
    void* p = arena.realloc(nullptr, 257, 16);
    EXPECT_FALSE(arena.owns(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    arena.free(p, 16);
    // Freeing null is accepted.
    arena.free(nullptr, 8);
    // An oversized request does not ask for a bigger block.
    void* q = arena.realloc(nullptr, 10, 8);
    EXPECT_EQ(arena.block_size(), 64u);
    arena.free(q, 8);
    EXPECT_EQ(heap_block_count(), blocks + 1);  // the block itself
}

TEST(scratch_arena, thread_arena_is_made_on_first_use)
{
    // scratch_allocator gives the same arena on each call from this thread; scratch_realloc and
    // scratch_free go through it, and scratch_allocator_release lets it go.
    scratch_arena& arena = scratch_allocator();
    EXPECT_EQ(&arena, &scratch_allocator());
    void* p = scratch_realloc(nullptr, 10, 8);
    EXPECT_TRUE(arena.owns(p));
    scratch_free(p, 8);
    scratch_free(nullptr, 8);
    scratch_allocator_release();
}
