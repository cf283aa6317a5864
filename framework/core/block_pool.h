// block_pool: blocks made together in great numbers and mostly freed together (the
// containers of a read JSON document), carved one after another from 64 KB chunks of
// one reserved address range instead of taken from the heap one by one. Taking a block
// is a pointer bump; freeing one drops its chunk's count of live blocks, and a chunk
// whose last block went is used again. To everyone else they are heap blocks:
// mem_free and mem_free_aligned tell them by their address and give them back here,
// from any thread, and they are counted as the heap counts its own.
//
// Where the platform reserves no range, and under AddressSanitizer (which catches a
// use after free only in the heap), take() gives null and callers use the heap.
#pragma once

#include "framework/core/base.h"

#include <atomic>
#include <cstring>

namespace tessel {

namespace block_pool_detail {
// The reserved range [begin, begin + size); empty until the first chunk is carved.
extern std::atomic<uintptr_t> g_begin;
extern std::atomic<uintptr_t> g_size;
struct chunk;
}  // namespace block_pool_detail

// Whether the block is one of the pool's.
inline bool block_pool_owns(const void* block)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(block);
    return p - block_pool_detail::g_begin.load(std::memory_order_relaxed) <
           block_pool_detail::g_size.load(std::memory_order_relaxed);
}

// Gives back a block of the pool.
void block_pool_free(void* block);

// Gives back many blocks, for one thread: a run of blocks of one chunk (a document's
// containers, freed in the order they were made) drops the chunk's count of live
// blocks, and the heap's counts, once instead of once a block.
class block_pool_release {
public:
    block_pool_release() = default;
    block_pool_release(const block_pool_release&) = delete;
    block_pool_release& operator=(const block_pool_release&) = delete;
    ~block_pool_release() { flush(); }

    // Takes the block when it is the pool's (true); false leaves it to the caller.
    bool free(void* block)
    {
        if (!block_pool_owns(block))
            return false;
        char* p = static_cast<char*>(block) - block_header_bytes;
        uintptr_t chunk = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(block_pool_chunk_bytes - 1);
        if (chunk != m_chunk) {
            flush();
            m_chunk = chunk;
        }
        size_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        ++m_blocks;
        m_bytes += bytes;
        return true;
    }
    // Gives back the blocks taken so far.
    void flush();

    // Each block is preceded by its size; chunks are this large and aligned to it.
    static constexpr size_t block_header_bytes = 8;
    static constexpr size_t block_pool_chunk_bytes = size_t(64) << 10;

private:
    uintptr_t m_chunk = 0;
    int64_t m_blocks = 0;
    size_t m_bytes = 0;
};

// One thread's place in a chunk it carves blocks from, kept until close() (or the
// cursor's end): the chunk is used again only after that and after its blocks went.
class block_pool_cursor {
public:
    // Blocks above this size come from the heap.
    static constexpr size_t largest_block = size_t(16) << 10;

    block_pool_cursor() = default;
    block_pool_cursor(const block_pool_cursor&) = delete;
    block_pool_cursor& operator=(const block_pool_cursor&) = delete;
    ~block_pool_cursor() { close(); }

    // A block of `bytes` (a multiple of 8) aligned to 8 bytes, or null when it is
    // larger than largest_block or the pool has none.
    void* take(size_t bytes)
    {
        size_t need = bytes + header_bytes;
        if (need > size_t(m_end - m_next) || bytes > largest_block)
            return take_in_new_chunk(bytes);
        char* p = m_next;
        m_next += need;
        ++m_taken;
        m_taken_bytes += bytes;
        std::memcpy(p, &bytes, sizeof bytes);
        return p + header_bytes;
    }

    // Lets go of the chunk, counting its blocks taken into the heap's totals.
    void close();

private:
    // Each block is preceded by its size.
    static constexpr size_t header_bytes = block_pool_release::block_header_bytes;
    void* take_in_new_chunk(size_t bytes);

    block_pool_detail::chunk* m_chunk = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    // Blocks taken from m_chunk so far, and their bytes: counted into the heap's
    // totals when the cursor lets go of the chunk.
    int64_t m_taken = 0;
    size_t m_taken_bytes = 0;
    // Set once the pool gave no chunk: the rest of the cursor's blocks come from the heap.
    bool m_refused = false;
};

}  // namespace tessel
