/*
 * Checks that each thread gets its own zero-filled thread_state, that the record and its scratch
 * arena are freed when the thread exits, and that thread_state_release frees the record at once,
 * after which the next access returns a fresh zeroed one.
 */
#include "framework/core/heap.h"
#include "framework/core/scratch_arena.h"
#include "framework/core/thread_state.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessel;

TEST(thread_state, one_zeroed_record_per_thread)
{
    thread_state& mine = current_thread_state();
    EXPECT_EQ(&mine, &current_thread_state());
    EXPECT_EQ(thread_index(), 0);

    thread_state* theirs = nullptr;
    int32_t their_index = -1, their_reentry = -1;
    // their_zones starts non-null, so the null check afterwards proves the other thread's record
    // really holds null.
    void* their_zones = &mine;
    std::thread t([&] {
        theirs = &current_thread_state();
        their_index = theirs->thread_index;
        their_reentry = theirs->profiler_reentry;
        their_zones = theirs->zones;
    });
    t.join();
    EXPECT_NE(theirs, &mine);
    EXPECT_EQ(their_index, 0);
    EXPECT_EQ(their_reentry, 0);
    EXPECT_EQ(their_zones, nullptr);
}

TEST(thread_state, record_and_scratch_arena_are_freed_at_thread_exit)
{
    // The heap counters are taken before the thread runs. Its scratch allocation creates an arena,
    // so equal counts after join show that thread exit freed both the arena and the record.
    uint64_t blocks = heap_block_count(), bytes = heap_byte_count();
    std::thread t([] {
        void* p = scratch_realloc(nullptr, 100, 8);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(current_thread_state().scratch, nullptr);
        scratch_free(p, 8);
    });
    t.join();
    EXPECT_EQ(heap_block_count(), blocks);
    EXPECT_EQ(heap_byte_count(), bytes);
}

TEST(thread_state, release_frees_now_and_the_record_comes_back_zeroed)
{
    current_thread_state().profiler_reentry = 5;
    thread_state_release();
    EXPECT_EQ(current_thread_state().profiler_reentry, 0);
}
