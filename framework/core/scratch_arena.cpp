/*
 * A per-thread stacking allocator. scratch_realloc and scratch_free reach the calling thread's
 * scratch_arena, which is made on first use in its thread_state. Each allocation in the arena's
 * single block has an 8-byte header in front of it, whose back and forward distances link the live
 * allocations in address order; last_ is the newest and top_ the first unused byte. Freeing the
 * newest lowers top_, while freeing an older one splices it out. Requests that miss the block go
 * to the aligned heap, and the block is enlarged once nothing in it is live.
 */
#include "framework/core/scratch_arena.h"

#include "framework/core/heap.h"
#include "framework/core/thread_state.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace tessel {

namespace {

constexpr size_t block_alignment = 64;
// Header distances are signed 32-bit, so no block may be larger than this.
constexpr uint64_t largest_block = 0x7FFFFFFF;

char* align_up(char* p, size_t alignment)
{
    auto address = reinterpret_cast<uintptr_t>(p);
    // Rounds up to a multiple of a power-of-two alignment: address 0x1005 with alignment 8 gives
    // 0x1008, and an aligned address stays as it is.
    return p + ((alignment - (address & (alignment - 1))) & (alignment - 1));
}

size_t effective_alignment(size_t alignment)
{
    // At least 8, so the 8-byte header ahead of each block stays aligned. free applies the same
    // rule, so heap blocks are freed with the alignment they were made with.
    return alignment < 8 ? 8 : alignment;
}

}  // namespace

scratch_arena::scratch_arena(int32_t next_block_size, uint64_t limit)
    : limit_(limit), next_block_size_(next_block_size < 64 ? 64 : next_block_size)
{
}

scratch_arena::~scratch_arena()
{
    if (live_ == 0)
        mem_free_aligned(begin_, block_alignment);
}

bool scratch_arena::owns(const void* block) const
{
    auto* p = static_cast<const char*>(block);
    return p >= begin_ && p < end_;
}

void scratch_arena::enlarge()
{
    uint64_t old_size = uint64_t(end_ - begin_);
    // Grows by half, but at least to next_block_size: a thread arena gets 2048, then 3072, then
    // 4608. An oversized or failed enlargement keeps the old block.
    uint64_t new_size = old_size * 3 / 2;
    if (new_size < uint64_t(next_block_size_))
        new_size = uint64_t(next_block_size_);
    if (new_size > largest_block)
        return;
    auto* block = static_cast<char*>(mem_alloc_aligned(nullptr, size_t(new_size), block_alignment));
    if (!block)
        return;
    mem_free_aligned(begin_, block_alignment);
    begin_ = block;
    end_ = block + new_size;
    top_ = block;
    last_ = nullptr;
}

void* scratch_arena::realloc(void* block, size_t size, size_t alignment)
{
    auto* p = static_cast<char*>(block);
    alignment = effective_alignment(alignment);
    if (p && owns(p)) {
        if (p == last_) {
            if (size <= size_t(end_ - p)) {
                top_ = p + size;
                return p;
            }
        } else if (int64_t(header_of(p)->forward) >= int64_t(size) + 8) {
            return p;
        }
    }

    // enlarge_ starts true, so the first request allocates the first block. After that it is set
    // when a request under the limit missed the block.
    if (live_ == 0 && enlarge_) {
        enlarge_ = false;
        enlarge();
    }

    if (size <= limit_ && begin_) {
        char* start = align_up(top_ + 8, alignment);
        if (start <= end_ && size <= size_t(end_ - start)) {
            header* h = header_of(start);
            h->forward = 0;
            if (last_) {
                h->back = int32_t(start - last_);
                header_of(last_)->forward = h->back;
            } else {
                h->back = 0;
            }
            last_ = start;
            top_ = start + size;
            ++live_;
            return start;
        }
        enlarge_ = true;
    } else if (size <= limit_) {
        enlarge_ = true;
    }
    return mem_alloc_aligned(nullptr, size, alignment);
}

void scratch_arena::free(void* block, size_t alignment)
{
    auto* p = static_cast<char*>(block);
    if (!p)
        return;
    if (!owns(p)) {
        mem_free_aligned(p, effective_alignment(alignment));
        return;
    }
    header* h = header_of(p);
    if (p == last_) {
        if (h->back != 0) {
            last_ = p - h->back;
            header_of(last_)->forward = 0;
            // Back to where this allocation's header began, so that repeated
            // allocate-and-free cycles above a live allocation do not creep upwards.
            top_ = p - 8;
        } else {
            last_ = nullptr;
            top_ = begin_;
        }
    } else {
        // Splicing out: with A, B and C 64 bytes apart, freeing B makes both A's forward and C's
        // back 128, so B's space joins A's forward span.
        char* prev = h->back != 0 ? p - h->back : nullptr;
        char* next = p + h->forward;
        if (prev)
            header_of(prev)->forward += h->forward;
        header_of(next)->back = prev ? h->back + h->forward : 0;
    }
    --live_;
}

scratch_arena& scratch_allocator()
{
    thread_state& state = current_thread_state();
    if (!state.scratch) {
        void* memory = mem_alloc(sizeof(scratch_arena));
        if (!memory) {
            std::fputs("scratch_arena: out of memory\n", stderr);
            std::abort();
        }
        state.scratch = new (memory) scratch_arena(scratch_arena::thread_block_size, scratch_arena::thread_limit);
    }
    return *state.scratch;
}

void* scratch_realloc(void* block, size_t size, size_t alignment)
{
    return scratch_allocator().realloc(block, size, alignment);
}

void scratch_free(void* block, size_t alignment)
{
    if (block)
        scratch_allocator().free(block, alignment);
}

void scratch_allocator_release()
{
    thread_state& state = current_thread_state();
    scratch_arena* arena = state.scratch;
    if (!arena)
        return;
    state.scratch = nullptr;
    scratch_arena_destroy(arena);
}

void scratch_arena_destroy(scratch_arena* arena)
{
    if (!arena)
        return;
    arena->~scratch_arena();
    mem_free(arena);
}

}  // namespace tessel
