// The type-independent half of array: growth arithmetic, storage from the heap or the
// scratch arena, and the bytewise move of plain elements. Kept out of the template so
// every element type shares one copy.
#include "framework/core/array.h"

#include "framework/core/heap.h"
#include "framework/core/scratch_arena.h"

#include <cstdio>
#include <cstdlib>

namespace tessel::array_detail {

int32_t next_capacity(int32_t c, int32_t n)
{
    int64_t grown = c > 1 ? int64_t(c) * 3 / 2 : int64_t(c) + 1;
    if (grown < n)
        grown = n;
    if (grown > INT32_MAX)
        grown = INT32_MAX;
    return int32_t(grown);
}

int64_t next_capacity64(int64_t c, int64_t n)
{
    int64_t grown = c > 1 ? c + c / 2 : c + 1;
    return grown < n ? n : grown;
}

[[noreturn]] static void out_of_memory(size_t bytes)
{
    // Arrays have no way to report a failed allocation to their callers, and every
    // caller relies on the storage existing: stop here rather than write through null.
    std::fprintf(stderr, "array: out of memory allocating %zu bytes\n", bytes);
    std::fflush(stderr);
    std::abort();
}

void count_overflow()
{
    std::fprintf(stderr, "array: element count overflow\n");
    std::fflush(stderr);
    std::abort();
}

void* alloc_storage(array_storage kind, void* owned, size_t bytes, size_t align)
{
    void* p = kind == array_storage::heap ? mem_alloc_aligned(owned, bytes, align)
                                          : scratch_realloc(owned, bytes, align);
    if (!p)
        out_of_memory(bytes);
    return p;
}

void free_storage(array_storage kind, void* p, size_t align)
{
    if (kind == array_storage::heap)
        mem_free_aligned(p, align);
    else
        scratch_free(p, align);
}

void set_capacity(raw& a, int32_t n, size_t elem_size, size_t align, array_storage kind)
{
    if (n < 0)
        n = 0;
    int32_t room = a.capacity < 0 ? -a.capacity : a.capacity;
    if (a.capacity < 0 && room >= n)
        return;
    if (n == room)
        return;
    bool owned = a.capacity > 0;
    void* fresh = n > 0 ? alloc_storage(kind, owned ? a.data : nullptr, size_t(n) * elem_size, align) : nullptr;
    int32_t kept = fresh ? (a.count < n ? a.count : n) : 0;
    if (fresh != a.data) {
        if (kept > 0)
            std::memcpy(fresh, a.data, size_t(kept) * elem_size);
        if (owned)
            free_storage(kind, a.data, align);
    }
    a.data = fresh;
    a.count = kept;
    a.capacity = n;
}

}  // namespace tessel::array_detail
