// The tracked heap: the four entry points behind every framework heap block. They
// count the live blocks and the bytes the C runtime actually reserved for them (the
// usable size, not the size asked for), so a leak shows up as counters that do not
// return to where they were.
#pragma once

#include "framework/core/base.h"

namespace tessel {

// A block of at least `size` bytes, or null when the runtime has none.
void* mem_alloc(size_t size);
// Gives back a block of mem_alloc (or of block_pool, told by its address); null is
// ignored.
void mem_free(void* block);

// A new block of `size` bytes aligned to `alignment` (a power of two). `previous` is
// accepted and ignored: nothing is copied, the block is always new.
void* mem_alloc_aligned(void* previous, size_t size, size_t alignment);
// Gives back a block of mem_alloc_aligned (or of block_pool); `alignment` must be the
// one it was made with. Null is ignored.
void mem_free_aligned(void* block, size_t alignment);

// Live blocks and their usable bytes, over all threads.
uint64_t heap_block_count();
uint64_t heap_byte_count();

// Counts a block the heap did not make (block_pool's) out of the totals.
void heap_uncount_block(size_t usable);
// Counts n such blocks of `usable` bytes in all in, or out, at once.
void heap_count_blocks(int64_t n, size_t usable);
void heap_uncount_blocks(int64_t n, size_t usable);

// Core start-up and shutdown hold one counted 1-byte block in between.
void heap_start();
void heap_stop();

// The platform heap underneath (heap_posix.cpp / heap_win32.cpp). Uncounted.
namespace heap_platform {
void* alloc(size_t size);
size_t usable_size(void* block);
void free(void* block);
void* alloc_aligned(size_t size, size_t alignment);
size_t usable_size_aligned(void* block, size_t alignment);
void free_aligned(void* block);
// Address space of `bytes` aligned to `alignment`, not yet usable; null where the
// platform reserves none (block_pool then stays unused).
void* reserve_range(size_t bytes, size_t alignment);
// Makes bytes of a reserved range usable; false when the system has no memory for them.
bool commit_range(void* at, size_t bytes);
// Gives the pages of a committed range back to the system; they stay usable, their
// contents lost (zero, or on some systems what was there).
void release_pages(void* at, size_t bytes);
}  // namespace heap_platform

}  // namespace tessel
