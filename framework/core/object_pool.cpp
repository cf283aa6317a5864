/*
 * Hands out fixed-size items from aligned chunks. Each sub-pool keeps its chunks on two doubly
 * linked lists: one of all chunks and one of chunks with a slot to give. Each slot starts with a
 * pointer to its chunk, and the item follows 8 bytes later. A freed item's first word links its
 * chunk's free list. alloc, free_item and free_chunks change a sub-pool only under its spin lock.
 * Every sub-pool joins a global registry, which free_all_pools walks.
 */
#include "framework/core/object_pool.h"

#include "framework/core/heap.h"
#include "framework/core/thread_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel {

struct pool_chunk {
    int64_t bump;  // slots handed out at least once since the chunk was new or emptied
    int64_t used;  // live items in this chunk
    pool_chunk* available_prev;
    pool_chunk* available_next;
    char* free_head;  // most recently freed slot; its item's first word links the next
    pool_chunk* all_prev;
    pool_chunk* all_next;
    sub_pool* owner;
};

static_assert(sizeof(pool_chunk) == 64);

namespace {

constexpr uint32_t chunk_header_size = 64;
constexpr uint32_t slot_item_offset = 8;

// The registry lock is a spin lock: it is zero-initialised before any static
// constructor runs, so pools built during static initialisation can register.
spin_lock g_registry_lock;
sub_pool* g_registry_head = nullptr;
sub_pool* g_registry_tail = nullptr;

// Slot i begins header_size + slot_area_offset + i * stride bytes into the chunk.
char* slot_at(sub_pool& sp, pool_chunk* chunk, int64_t index)
{
    return reinterpret_cast<char*>(chunk) + sp.header_size + sp.slot_area_offset + uint64_t(index) * sp.stride;
}

// The link sits where the item begins, so a free slot reuses the item's own storage.
char*& next_free_link(char* slot)
{
    return *reinterpret_cast<char**>(slot + slot_item_offset);
}

// A chunk alone on the list has both links null, so the head test tells it apart from a chunk on
// no list.
bool on_available_list(sub_pool& sp, pool_chunk* chunk)
{
    return chunk->available_prev || chunk->available_next || sp.available_head == chunk;
}

void available_append(sub_pool& sp, pool_chunk* chunk)
{
    chunk->available_next = nullptr;
    chunk->available_prev = sp.available_tail;
    if (sp.available_tail)
        sp.available_tail->available_next = chunk;
    else
        sp.available_head = chunk;
    sp.available_tail = chunk;
}

void available_unlink(sub_pool& sp, pool_chunk* chunk)
{
    if (chunk->available_prev)
        chunk->available_prev->available_next = chunk->available_next;
    else
        sp.available_head = chunk->available_next;
    if (chunk->available_next)
        chunk->available_next->available_prev = chunk->available_prev;
    else
        sp.available_tail = chunk->available_prev;
    chunk->available_prev = chunk->available_next = nullptr;
}

void all_append(sub_pool& sp, pool_chunk* chunk)
{
    chunk->all_next = nullptr;
    chunk->all_prev = sp.all_tail;
    if (sp.all_tail)
        sp.all_tail->all_next = chunk;
    else
        sp.all_head = chunk;
    sp.all_tail = chunk;
}

void all_unlink(sub_pool& sp, pool_chunk* chunk)
{
    if (chunk->all_prev)
        chunk->all_prev->all_next = chunk->all_next;
    else
        sp.all_head = chunk->all_next;
    if (chunk->all_next)
        chunk->all_next->all_prev = chunk->all_prev;
    else
        sp.all_tail = chunk->all_prev;
}

void add_chunk(sub_pool& sp)
{
    size_t bytes = chunk_header_size + sp.slot_area_offset + sp.items_per_chunk * sp.stride;
    auto* chunk = static_cast<pool_chunk*>(mem_alloc_aligned(nullptr, bytes, sp.alignment));
    if (!chunk) {
        // Pooled objects are never checked for null by their users.
        std::fprintf(stderr, "object_pool %s: out of memory\n", sp.name);
        std::abort();
    }
    // Only the header is zeroed. Each slot gets its chunk pointer here, so free_object can find
    // the chunk of any item.
    std::memset(chunk, 0, sizeof(pool_chunk));
    chunk->owner = &sp;
    all_append(sp, chunk);
    available_append(sp, chunk);
    for (uint64_t i = 0; i < sp.items_per_chunk; ++i) {
        char* slot = slot_at(sp, chunk, int64_t(i));
        *reinterpret_cast<pool_chunk**>(slot) = chunk;
        next_free_link(slot) = nullptr;
    }
}

void registry_add(sub_pool& sp)
{
    spin_lock::scoped_lock guard(g_registry_lock);
    sp.registry_prev = nullptr;
    sp.registry_next = g_registry_head;
    if (g_registry_head)
        g_registry_head->registry_prev = &sp;
    else
        g_registry_tail = &sp;
    g_registry_head = &sp;
}

void registry_remove(sub_pool& sp)
{
    spin_lock::scoped_lock guard(g_registry_lock);
    if (sp.registry_prev)
        sp.registry_prev->registry_next = sp.registry_next;
    else if (g_registry_head == &sp)
        g_registry_head = sp.registry_next;
    if (sp.registry_next)
        sp.registry_next->registry_prev = sp.registry_prev;
    else if (g_registry_tail == &sp)
        g_registry_tail = sp.registry_prev;
    sp.registry_next = sp.registry_prev = nullptr;
}

}  // namespace

void* sub_pool::alloc()
{
    spin_lock::scoped_lock guard(lock);
    while (!available_head)
        add_chunk(*this);
    pool_chunk* chunk = available_tail;
    // A reserved empty chunk that is being used again stops being the reserve, so a later free
    // will not release it.
    if (chunk == cached_empty)
        cached_empty = nullptr;
    char* slot;
    // Never-used slots are handed out by bumping before the free list is tried. The chunk leaves
    // the available list once it is full.
    if (chunk->bump < int64_t(items_per_chunk)) {
        slot = slot_at(*this, chunk, chunk->bump);
        ++chunk->bump;
        if (++chunk->used == int64_t(items_per_chunk))
            available_unlink(*this, chunk);
    } else {
        slot = chunk->free_head;
        ++chunk->used;
        chunk->free_head = next_free_link(slot);
        if (!chunk->free_head)
            available_unlink(*this, chunk);
    }
    ++live_count;
    return slot + item_offset;
}

void sub_pool::free_item(void* item)
{
    char* slot = static_cast<char*>(item) - slot_item_offset;
    pool_chunk* chunk = *reinterpret_cast<pool_chunk**>(slot);
    spin_lock::scoped_lock guard(lock);
    --live_count;
    // A full chunk was unlinked by alloc; the freed slot makes it available again.
    if (!on_available_list(*this, chunk))
        available_append(*this, chunk);
    if (--chunk->used > 0) {
        next_free_link(slot) = chunk->free_head;
        chunk->free_head = slot;
        return;
    }
    // This was the chunk's last item, so the chunk becomes the reserve and any earlier reserve is
    // released. Resetting bump reissues its slots in order, which is why the free list is dropped.
    if (cached_empty) {
        available_unlink(*this, cached_empty);
        all_unlink(*this, cached_empty);
        mem_free_aligned(cached_empty, alignment);
    }
    cached_empty = chunk;
    chunk->bump = 0;
    chunk->free_head = nullptr;
}

void sub_pool::free_chunks()
{
    spin_lock::scoped_lock guard(lock);
    for (pool_chunk* chunk = all_head; chunk;) {
        pool_chunk* next = chunk->all_next;
        mem_free_aligned(chunk, alignment);
        chunk = next;
    }
    available_head = available_tail = nullptr;
    all_head = all_tail = nullptr;
    cached_empty = nullptr;
    live_count = 0;
}

int64_t sub_pool::chunk_count()
{
    spin_lock::scoped_lock guard(lock);
    int64_t count = 0;
    for (pool_chunk* chunk = all_head; chunk; chunk = chunk->all_next)
        ++count;
    return count;
}

object_pool::object_pool(const char* name, size_t item_size, size_t items_per_chunk, size_t alignment,
                         uint32_t flags)
{
    TESSEL_ASSERT(items_per_chunk > 0 && (alignment & (alignment - 1)) == 0);
    // Raising alignments below 8 to 8 keeps the chunk pointer in front of each item on an 8-byte
    // boundary.
    uint32_t align = alignment < 8 ? 8 : uint32_t(alignment);
    for (sub_pool& sp : subs_) {
        std::memset(static_cast<void*>(&sp), 0, sizeof(sub_pool));
        sp.item_size = item_size;
        sp.alignment = align;
        // item_size plus one alignment unit for the chunk word, rounded up: item 24 with alignment
        // 8 gives (24 + 8 + 7) / 8 * 8 = 32.
        sp.stride = (item_size + align + align - 1) / align * align;
        sp.items_per_chunk = items_per_chunk;
        // Puts every item (slot start + 8) on the alignment after the 64-byte header.
        sp.slot_area_offset = align * ((align + 63) / align + 1) - 72;
        sp.item_offset = slot_item_offset;
        sp.header_size = chunk_header_size;
        sp.name = name;
        sp.flags = flags;
        registry_add(sp);
    }
}

object_pool::~object_pool()
{
    for (sub_pool& sp : subs_) {
        sp.free_chunks();
        registry_remove(sp);
    }
}

void* object_pool::alloc()
{
    // Threads are spread over the sub-pools by index modulo 8, so threads with different residues
    // take different locks.
    return subs_[unsigned(thread_index()) % sub_pool_count].alloc();
}

int64_t object_pool::live_count()
{
    int64_t count = 0;
    for (sub_pool& sp : subs_) {
        // Each sub-pool is read under its own lock in turn, so the sum is not taken at one
        // instant.
        spin_lock::scoped_lock guard(sp.lock);
        count += sp.live_count;
    }
    return count;
}

int64_t object_pool::chunk_count()
{
    int64_t count = 0;
    for (sub_pool& sp : subs_)
        count += sp.chunk_count();
    return count;
}

namespace pool {

void free_object(void* item)
{
    if (!item)
        return;
    // The word before the item names the chunk, and the chunk names its sub-pool, so the item
    // returns to the sub-pool it came from whichever thread frees it.
    pool_chunk* chunk = *reinterpret_cast<pool_chunk**>(static_cast<char*>(item) - slot_item_offset);
    chunk->owner->free_item(item);
}

}  // namespace pool

void free_all_pools()
{
    // The registry lock is held across every sub-pool, so no pool can register or leave while they
    // are emptied.
    spin_lock::scoped_lock guard(g_registry_lock);
    for (sub_pool* sp = g_registry_head; sp; sp = sp->registry_next)
        sp->free_chunks();
}

}  // namespace tessel
