// The per-thread scratch arena: short-lived working buffers are stacked one after
// another in one block per thread and given back mostly in reverse order. What does
// not fit goes to the heap, and the arena enlarges its block the next time it is
// empty. Scratch memory belongs to its thread: free it on the thread that made it.
#pragma once

#include "framework/core/base.h"

namespace tessel {

class scratch_arena {
public:
    static constexpr int32_t thread_block_size = 2048;
    static constexpr uint64_t thread_limit = 0x4000000;  // largest request the block serves

    scratch_arena(int32_t next_block_size, uint64_t limit);
    // Frees the block unless allocations are still live (they then stay valid).
    ~scratch_arena();
    scratch_arena(const scratch_arena&) = delete;
    scratch_arena& operator=(const scratch_arena&) = delete;

    // A block of `size` bytes; `block`, when it lies in the arena, may be given back
    // grown or shrunk in place. Nothing is copied: when the result differs from
    // `block` the caller copies and frees the old one. Null only when the heap is out.
    void* realloc(void* block, size_t size, size_t alignment);
    // Gives back a block of realloc with the alignment it was asked with; null is ignored.
    void free(void* block, size_t alignment);

    bool owns(const void* block) const;
    size_t block_size() const { return size_t(end_ - begin_); }
    const char* block_begin() const { return begin_; }
    const char* top() const { return top_; }
    int64_t live_count() const { return live_; }

private:
    struct header {
        int32_t back;     // to the start of the previous live allocation, 0 for the first
        int32_t forward;  // to the start of the next live allocation, 0 for the last
    };
    static header* header_of(void* block) { return static_cast<header*>(block) - 1; }
    void enlarge();

    char* begin_ = nullptr;
    char* end_ = nullptr;
    char* top_ = nullptr;
    char* last_ = nullptr;
    int64_t live_ = 0;
    uint64_t limit_;
    int32_t next_block_size_;
    bool enlarge_ = true;
};

// The calling thread's arena, made on first use.
scratch_arena& scratch_allocator();
void* scratch_realloc(void* block, size_t size, size_t alignment);
void scratch_free(void* block, size_t alignment);
// Frees the calling thread's arena and clears its pointer (core shutdown).
void scratch_allocator_release();
// Destroys and frees an arena record (thread exit); null is ignored.
void scratch_arena_destroy(scratch_arena* arena);

}  // namespace tessel
