// Named fixed-size object pools. A pool carves items out of larger chunks, keeps
// freed items on per-chunk free lists and keeps at most one empty chunk in reserve.
// It is split into eight sub-pools, each under its own byte spin lock, picked by the
// calling thread's index. The 8 bytes before every item point to its chunk and the
// chunk knows its sub-pool, so pool::free_object gives any item back without knowing
// its type or pool, from any thread.
//
// A pool registers its sub-pools in a process-wide list; free_all_pools (core
// shutdown) empties all of them, so every pooled object must be gone by then.
#pragma once

#include "framework/core/spin_lock.h"

#include <new>
#include <utility>

namespace tessel {

struct pool_chunk;

struct sub_pool {
    spin_lock lock;
    pool_chunk* available_head;  // chunks with a never-used or a recycled slot
    pool_chunk* available_tail;
    pool_chunk* all_head;
    pool_chunk* all_tail;
    pool_chunk* cached_empty;  // at most one chunk whose items are all free
    int64_t live_count;
    uint64_t item_size;
    uint32_t alignment;
    uint64_t stride;
    uint64_t items_per_chunk;
    uint32_t slot_area_offset;
    uint32_t item_offset;
    uint32_t header_size;
    const char* name;
    sub_pool* registry_next;
    sub_pool* registry_prev;
    uint32_t flags;

    void* alloc();
    void free_item(void* item);
    // Frees every chunk; items still in use become invalid.
    void free_chunks();
    int64_t chunk_count();
};

class object_pool {
public:
    static constexpr int sub_pool_count = 8;

    // `name` is kept, not copied. No memory is taken until the first alloc.
    object_pool(const char* name, size_t item_size, size_t items_per_chunk, size_t alignment = 8,
                uint32_t flags = 0);
    // Frees the chunks and leaves the registry (process exit for static pools).
    ~object_pool();
    object_pool(const object_pool&) = delete;
    object_pool& operator=(const object_pool&) = delete;

    // One uninitialised item; never null (running out of memory ends the process).
    void* alloc();

    const char* name() const { return subs_[0].name; }
    int64_t live_count();
    int64_t chunk_count();
    sub_pool& sub(int index) { return subs_[index]; }

private:
    sub_pool subs_[sub_pool_count];
};

namespace pool {
// Gives an item back to the sub-pool it came from; null is ignored. The deleter of
// every pooled reference-counted class.
void free_object(void* item);
}  // namespace pool

// Empties every registered pool (core shutdown).
void free_all_pools();

// The pool of a class: a type that declares
//     static constexpr const char* pool_name = "file";
//     static constexpr size_t pool_items_per_chunk = 16;
// gets one pool, built on first use and torn down at process exit. Each type has its
// own pool even when two types share a name.
template <class T>
object_pool& pool_of()
{
    static object_pool pool(T::pool_name, sizeof(T), T::pool_items_per_chunk,
                            alignof(T) < 8 ? 8 : alignof(T));
    return pool;
}

template <class T>
void* pool_alloc()
{
    return pool_of<T>().alloc();
}

// Constructs a T in its pool. Give it back with pool_delete (or, for reference-counted
// classes, through their release).
template <class T, class... Args>
T* pool_new(Args&&... args)
{
    return new (pool_alloc<T>()) T(std::forward<Args>(args)...);
}

template <class T>
void pool_delete(T* object)
{
    if (!object)
        return;
    object->~T();
    pool::free_object(object);
}

}  // namespace tessel

// Declares the pool of a class inside its definition.
#define TESSEL_POOL_NAME(name_text, items_per_chunk)            \
    static constexpr const char* pool_name = name_text;         \
    static constexpr size_t pool_items_per_chunk = items_per_chunk
