// Per-thread counters of the tracked heap. A lock-prefixed add on a shared counter for
// every block made and freed costs more than the small blocks' allocation itself, so
// where the platform has cheap per-thread storage each thread counts into a record of
// its own with plain (relaxed) loads and stores, and the totals add up all records.
// Records are never freed: a thread that ends gives its record back, counts and all,
// and the next new thread takes it over, so there are never more records than threads
// once ran at the same time, and the totals stay exact.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessel {

struct heap_thread_counts {
    // Written only by the thread holding the record; may go below zero when a thread
    // frees blocks another made.
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> bytes{0};
    std::atomic<bool> held{false};
    heap_thread_counts* next = nullptr;

    void add(int64_t block_delta, int64_t byte_delta)
    {
        blocks.store(blocks.load(std::memory_order_relaxed) + block_delta, std::memory_order_relaxed);
        bytes.store(bytes.load(std::memory_order_relaxed) + byte_delta, std::memory_order_relaxed);
    }

    // A free record for the calling thread (a new one when none is free), or null when
    // no memory is left for one.
    static heap_thread_counts* claim();
    // Gives the record back when its thread ends.
    void give_back() { held.store(false, std::memory_order_release); }
    // Every record made, newest first.
    static heap_thread_counts* first();
};

namespace heap_platform {
// The calling thread's record, or null where the thread counts into the shared
// counters (no cheap per-thread storage, or the thread is ending).
heap_thread_counts* thread_counts();
}  // namespace heap_platform

}  // namespace tessel
