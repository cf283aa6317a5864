/*
 * Counts every block of the tracked heap as it is made and freed, and sums the counts on request.
 * count_block and uncount_blocks ask heap_platform::thread_counts for the calling thread's record
 * and add to it, or, when it gives null, to the shared atomic counters. heap_thread_counts::claim
 * hands out records, reusing a released one before making a new one and pushing it onto a
 * lock-free list that only grows. The totals add the shared counters and every record on that
 * list. heap_start and heap_stop keep one counted block alive between core start-up and shutdown.
 */
#include "framework/core/heap.h"

#include "framework/core/block_pool.h"
#include "framework/core/heap_thread_counts.h"

#include <atomic>
#include <new>

namespace tessel {

namespace {

// The counts of threads without a record of their own.
std::atomic<uint64_t> g_block_count{0};
std::atomic<uint64_t> g_byte_count{0};
// Head of the list of every record ever made; records are only pushed here, never unlinked.
std::atomic<heap_thread_counts*> g_thread_counts{nullptr};
void* g_start_block = nullptr;

// Counts one block by its usable size, for example the 24 bytes the runtime may give for a request
// of 20, so that freeing it later subtracts the same amount.
void count_block(size_t usable)
{
    if (heap_thread_counts* counts = heap_platform::thread_counts()) {
        counts->add(1, int64_t(usable));
        return;
    }
    g_block_count.fetch_add(1);
    g_byte_count.fetch_add(usable);
}

void uncount_blocks(int64_t n, size_t usable)
{
    if (heap_thread_counts* counts = heap_platform::thread_counts()) {
        counts->add(-n, -int64_t(usable));
        return;
    }
    g_block_count.fetch_sub(uint64_t(n));
    g_byte_count.fetch_sub(usable);
}

void uncount_block(size_t usable) { uncount_blocks(1, usable); }

}  // namespace

heap_thread_counts* heap_thread_counts::claim()
{
    // The relaxed load skips records already held without a read-modify-write; the acquire on a
    // won exchange pairs with give_back's release, so the new holder continues from the counts the
    // last holder left.
    for (heap_thread_counts* c = first(); c; c = c->next) {
        bool free = false;
        if (!c->held.load(std::memory_order_relaxed) &&
            c->held.compare_exchange_strong(free, true, std::memory_order_acquire))
            return c;
    }
    // Uncounted: the records outlive every count.
    void* block = heap_platform::alloc(sizeof(heap_thread_counts));
    // Null makes thread_counts report no record, and the thread counts into the shared counters.
    if (!block)
        return nullptr;
    auto* c = new (block) heap_thread_counts();
    // Marked held before it is published, so no other thread's claim can take it once it is on the
    // list.
    c->held.store(true, std::memory_order_relaxed);
    heap_thread_counts* head = g_thread_counts.load(std::memory_order_relaxed);
    // Lock-free push; a failed exchange reloads head, so next is reset to the new head on each
    // try. The release pairs with first's acquire, so walkers see the record's fields set.
    do {
        c->next = head;
    } while (!g_thread_counts.compare_exchange_weak(head, c, std::memory_order_release, std::memory_order_relaxed));
    return c;
}

heap_thread_counts* heap_thread_counts::first()
{
    return g_thread_counts.load(std::memory_order_acquire);
}

void heap_uncount_block(size_t usable)
{
    uncount_block(usable);
}

void heap_uncount_blocks(int64_t n, size_t usable)
{
    uncount_blocks(n, usable);
}

void heap_count_blocks(int64_t n, size_t usable)
{
    // Returns before thread_counts, which on a thread's first call may claim a record.
    if (n == 0)
        return;
    if (heap_thread_counts* counts = heap_platform::thread_counts()) {
        counts->add(n, int64_t(usable));
        return;
    }
    g_block_count.fetch_add(uint64_t(n));
    g_byte_count.fetch_add(usable);
}

void* mem_alloc(size_t size)
{
    void* block = heap_platform::alloc(size);
    if (block)
        count_block(heap_platform::usable_size(block));
    return block;
}

void mem_free(void* block)
{
    if (!block)
        return;
    // A block_pool block did not come from the runtime, so its usable size cannot be asked for;
    // block_pool_free takes it.
    if (block_pool_owns(block)) {
        block_pool_free(block);
        return;
    }
    // Uncounted before it is freed, because usable_size needs a live block.
    uncount_block(heap_platform::usable_size(block));
    heap_platform::free(block);
}

void* mem_alloc_aligned(void* previous, size_t size, size_t alignment)
{
    (void)previous;
    // A power of two has one bit set: 64 & 63 is 0, while 48 & 47 is 32 and fails.
    TESSEL_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0);
    void* block = heap_platform::alloc_aligned(size, alignment);
    if (block)
        count_block(heap_platform::usable_size_aligned(block, alignment));
    return block;
}

void mem_free_aligned(void* block, size_t alignment)
{
    if (!block)
        return;
    if (block_pool_owns(block)) {
        block_pool_free(block);
        return;
    }
    uncount_block(heap_platform::usable_size_aligned(block, alignment));
    heap_platform::free_aligned(block);
}

// The sums wrap modulo 2^64 like the counters: a record below zero subtracts.
uint64_t heap_block_count()
{
    // With 5 on the shared counter and a record at -2 (2^64 - 2 as unsigned), the sum wraps to 3.
    uint64_t total = g_block_count.load();
    for (heap_thread_counts* c = heap_thread_counts::first(); c; c = c->next)
        total += uint64_t(c->blocks.load(std::memory_order_relaxed));
    return total;
}

uint64_t heap_byte_count()
{
    uint64_t total = g_byte_count.load();
    for (heap_thread_counts* c = heap_thread_counts::first(); c; c = c->next)
        total += uint64_t(c->bytes.load(std::memory_order_relaxed));
    return total;
}

void heap_start()
{
    // A second call keeps the block already held.
    if (!g_start_block)
        g_start_block = mem_alloc(1);
}

void heap_stop()
{
    // Null is ignored by mem_free, so stopping without a start does nothing.
    mem_free(g_start_block);
    g_start_block = nullptr;
}

}  // namespace tessel
