#include "framework/core/heap.h"

#include <atomic>

namespace tessel {

namespace {

std::atomic<uint64_t> g_block_count{0};
std::atomic<uint64_t> g_byte_count{0};
void* g_start_block = nullptr;

void count_block(size_t usable)
{
    g_block_count.fetch_add(1);
    g_byte_count.fetch_add(usable);
}

void uncount_block(size_t usable)
{
    g_block_count.fetch_sub(1);
    g_byte_count.fetch_sub(usable);
}

}  // namespace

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
    uncount_block(heap_platform::usable_size(block));
    heap_platform::free(block);
}

void* mem_alloc_aligned(void* previous, size_t size, size_t alignment)
{
    (void)previous;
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
    uncount_block(heap_platform::usable_size_aligned(block, alignment));
    heap_platform::free_aligned(block);
}

uint64_t heap_block_count()
{
    return g_block_count.load();
}

uint64_t heap_byte_count()
{
    return g_byte_count.load();
}

void heap_start()
{
    if (!g_start_block)
        g_start_block = mem_alloc(1);
}

void heap_stop()
{
    mem_free(g_start_block);
    g_start_block = nullptr;
}

}  // namespace tessel
