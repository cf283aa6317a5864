// The C runtime heap of Windows: _msize for plain blocks, the _aligned_ family for
// aligned ones (an aligned block must be measured and freed by that family).
#include "framework/core/heap.h"

#include <malloc.h>
#include <stdlib.h>

namespace tessel::heap_platform {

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
    return ::_aligned_malloc(size, alignment);
}

size_t usable_size_aligned(void* block, size_t alignment)
{
    return ::_aligned_msize(block, alignment, 0);
}

void free_aligned(void* block)
{
    ::_aligned_free(block);
}

}  // namespace tessel::heap_platform
