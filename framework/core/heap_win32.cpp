// The C runtime heap of Windows, measured with _msize. The msvcrt of mingw-w64 has
// _aligned_malloc but not _aligned_msize, so aligned blocks are carved out of plain
// ones here: the word before an aligned block points to the plain block under it, and
// the usable size is what the plain block holds from the aligned start on.
#include "framework/core/heap.h"

#include "framework/core/heap_thread_counts.h"

#include <malloc.h>
#include <windows.h>
#include <stdint.h>
#include <stdlib.h>

namespace tessel::heap_platform {

// Per-thread storage of this toolchain is a function call a time, dearer than the
// shared counters' locked adds: every thread counts into those.
heap_thread_counts* thread_counts()
{
    return nullptr;
}

namespace {

void*& base_of(void* block)
{
    return static_cast<void**>(block)[-1];
}

}  // namespace

void* alloc(size_t size)
{
    return ::malloc(size);
}

size_t usable_size(void* block)
{
    return ::_msize(block);
}

void free(void* block)
{
    ::free(block);
}

void* alloc_aligned(size_t size, size_t alignment)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    size_t extra = alignment - 1 + sizeof(void*);
    if (size > SIZE_MAX - extra)
        return nullptr;
    void* base = ::malloc(size + extra);
    if (!base)
        return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(base) + extra) & ~uintptr_t(alignment - 1);
    void* block = reinterpret_cast<void*>(start);
    base_of(block) = base;
    return block;
}

size_t usable_size_aligned(void* block, size_t alignment)
{
    (void)alignment;
    void* base = base_of(block);
    return ::_msize(base) - size_t(static_cast<char*>(block) - static_cast<char*>(base));
}

void free_aligned(void* block)
{
    ::free(base_of(block));
}

// Address space reserved with no access; committed and decommitted in place.
void* reserve_range(size_t bytes, size_t alignment)
{
    // Reserve enough to align the start, and keep all of it.
    void* range = ::VirtualAlloc(nullptr, bytes + alignment, MEM_RESERVE, PAGE_NOACCESS);
    if (!range)
        return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(range) + alignment - 1) & ~uintptr_t(alignment - 1);
    return reinterpret_cast<void*>(start);
}

bool commit_range(void* at, size_t bytes)
{
    return ::VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void release_pages(void* at, size_t bytes)
{
    // The pages stay committed (a later commit could fail), their contents no longer
    // kept: the system takes them back.
    ::VirtualAlloc(at, bytes, MEM_RESET, PAGE_READWRITE);
}

}  // namespace tessel::heap_platform
