// glibc heap: malloc_usable_size serves plain and aligned blocks alike.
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
    return ::malloc_usable_size(block);
}

void free(void* block)
{
    ::free(block);
}

void* alloc_aligned(size_t size, size_t alignment)
{
    // posix_memalign refuses alignments below the size of a pointer.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* block = nullptr;
    if (::posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

size_t usable_size_aligned(void* block, size_t alignment)
{
    (void)alignment;
    return ::malloc_usable_size(block);
}

void free_aligned(void* block)
{
    ::free(block);
}

}  // namespace tessel::heap_platform
