#include "framework/core/block_pool.h"

#include "framework/core/heap.h"
#include "framework/core/spin_lock.h"

#include <cstring>

namespace tessel {

namespace block_pool_detail {

std::atomic<uintptr_t> g_begin{0};
std::atomic<uintptr_t> g_size{0};

constexpr size_t chunk_bytes = block_pool_release::block_pool_chunk_bytes;
// The range reserved: address space only, its pages committed as chunks are carved.
constexpr size_t range_bytes = size_t(16) << 30;
// Chunks are committed this many bytes at a time, the range aligned to it: a large page
// where the platform has them.
constexpr size_t commit_bytes = size_t(2) << 20;
// Free chunks that keep their pages (32 MB, the containers of a document read from
// some 8 MB of text), so reading one after another touches no new pages; those beyond
// give their pages back.
constexpr int32_t resident_free_chunks = 512;
// The live count of a chunk a cursor still carves: above any count of blocks.
constexpr int64_t open_mark = int64_t(1) << 40;

struct chunk {
    // Blocks taken and not yet freed, plus open_mark while a cursor holds the chunk.
    std::atomic<int64_t> live;
    chunk* next_free;
    bool resident;
};
// The blocks follow the chunk's header.
constexpr size_t chunk_header_bytes = 32;
static_assert(sizeof(chunk) <= chunk_header_bytes);

namespace {

spin_lock g_lock;
// Guarded by g_lock.
bool g_reserved = false;
uintptr_t g_carved = 0;
uintptr_t g_committed = 0;
chunk* g_free = nullptr;
int32_t g_resident_free = 0;

chunk* chunk_of(const void* block)
{
    return reinterpret_cast<chunk*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(chunk_bytes - 1));
}

// A chunk for a cursor, or null when the platform has no range or it is used up.
chunk* open_chunk()
{
    spin_lock::scoped_lock hold(g_lock);
    chunk* c = g_free;
    if (c) {
        g_free = c->next_free;
        if (c->resident)
            --g_resident_free;
    } else {
        if (!g_reserved) {
            g_reserved = true;
            void* range = heap_platform::reserve_range(range_bytes, commit_bytes);
            if (!range)
                return nullptr;
            g_carved = g_committed = reinterpret_cast<uintptr_t>(range);
            g_begin.store(g_carved, std::memory_order_relaxed);
            g_size.store(range_bytes, std::memory_order_release);
        }
        uintptr_t begin = g_begin.load(std::memory_order_relaxed);
        if (begin == 0 || g_carved + chunk_bytes > begin + range_bytes)
            return nullptr;
        if (g_carved == g_committed) {
            if (!heap_platform::commit_range(reinterpret_cast<void*>(g_committed), commit_bytes))
                return nullptr;
            g_committed += commit_bytes;
        }
        c = reinterpret_cast<chunk*>(g_carved);
        g_carved += chunk_bytes;
        ::new (static_cast<void*>(c)) chunk{};
    }
    c->live.store(open_mark, std::memory_order_relaxed);
    c->next_free = nullptr;
    c->resident = true;
    return c;
}

// Takes back a chunk none of whose blocks lives any more.
void retire_chunk(chunk* c)
{
    spin_lock::scoped_lock hold(g_lock);
    if (g_resident_free >= resident_free_chunks) {
        // The header's page stays: the chunk is listed through it.
        heap_platform::release_pages(reinterpret_cast<char*>(c) + 4096, chunk_bytes - 4096);
        c->resident = false;
    } else {
        ++g_resident_free;
    }
    c->next_free = g_free;
    g_free = c;
}

}  // namespace

}  // namespace block_pool_detail

using namespace block_pool_detail;

void* block_pool_cursor::take_in_new_chunk(size_t bytes)
{
    if (m_refused || bytes > largest_block)
        return nullptr;
    close();
    m_chunk = open_chunk();
    if (!m_chunk) {
        m_refused = true;
        return nullptr;
    }
    char* base = reinterpret_cast<char*>(m_chunk);
    m_next = base + chunk_header_bytes;
    m_end = base + chunk_bytes;
    return take(bytes);
}

void block_pool_cursor::close()
{
    chunk* c = m_chunk;
    if (!c)
        return;
    m_chunk = nullptr;
    m_next = m_end = nullptr;
    int64_t release = open_mark - m_taken;
    heap_count_blocks(m_taken, m_taken_bytes);
    m_taken = 0;
    m_taken_bytes = 0;
    if (c->live.fetch_sub(release, std::memory_order_acq_rel) == release)
        retire_chunk(c);
}

void block_pool_free(void* block)
{
    static_assert(block_pool_release::block_header_bytes == 8);
    char* p = static_cast<char*>(block) - 8;
    size_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    heap_uncount_block(bytes);
    chunk* c = chunk_of(p);
    if (c->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        retire_chunk(c);
}

void block_pool_release::flush()
{
    if (m_blocks == 0)
        return;
    heap_uncount_blocks(m_blocks, m_bytes);
    chunk* c = reinterpret_cast<chunk*>(m_chunk);
    int64_t n = m_blocks;
    m_blocks = 0;
    m_bytes = 0;
    if (c->live.fetch_sub(n, std::memory_order_acq_rel) == n)
        retire_chunk(c);
}

}  // namespace tessel
