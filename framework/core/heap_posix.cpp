// glibc heap: malloc_usable_size serves plain and aligned blocks alike. Each thread
// counts its blocks into a record of its own (a thread_local pointer is one load here),
// given back by a thread-specific key's destructor when the thread ends.
#include "framework/core/heap.h"

#include "framework/core/heap_thread_counts.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <stdlib.h>

#include <cstddef>

namespace tessel::heap_platform {

namespace {

thread_local heap_thread_counts* t_counts = nullptr;
// Set when the thread's record was given back: whatever the thread still frees on its
// way out goes to the shared counters.
thread_local bool t_ended = false;
pthread_key_t g_exit_key;
pthread_once_t g_exit_key_once = PTHREAD_ONCE_INIT;
bool g_exit_key_made = false;

void give_back_at_exit(void* record)
{
    t_counts = nullptr;
    t_ended = true;
    static_cast<heap_thread_counts*>(record)->give_back();
}

void make_exit_key()
{
    g_exit_key_made = pthread_key_create(&g_exit_key, give_back_at_exit) == 0;
}

heap_thread_counts* claim_for_thread()
{
    // Until the record is in place this thread counts into the shared counters (the
    // key's storage may itself come from the heap).
    t_ended = true;
    pthread_once(&g_exit_key_once, make_exit_key);
    heap_thread_counts* record = g_exit_key_made ? heap_thread_counts::claim() : nullptr;
    if (record && pthread_setspecific(g_exit_key, record) != 0) {
        record->give_back();
        record = nullptr;
    }
    if (!record)
        return nullptr;  // t_ended stays: this thread keeps the shared counters
    t_counts = record;
    t_ended = false;
    return record;
}

}  // namespace

heap_thread_counts* thread_counts()
{
    if (heap_thread_counts* record = t_counts)
        return record;
    if (t_ended)
        return nullptr;
    return claim_for_thread();
}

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
    // malloc's blocks are aligned for any fundamental type already (16 bytes here).
    if (alignment <= alignof(std::max_align_t))
        return ::malloc(size);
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

void* reserve_range(size_t bytes, size_t alignment)
{
    // AddressSanitizer catches a use after free only in blocks of its own heap (gcc
    // tells it by a macro, clang by a feature).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_HEAP_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TESSEL_HEAP_UNDER_ASAN)
    (void)bytes;
    (void)alignment;
    return nullptr;
#else
    // Address space only: reserve enough to align the start, and keep all of it.
    void* range = ::mmap(nullptr, bytes + alignment, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED)
        return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(range) + alignment - 1) & ~uintptr_t(alignment - 1);
    // Large pages where the system gives them on request: the range holds whole
    // documents, read and freed over and over, and a large page spares the processor
    // hundreds of address translations each time (a hint; refused, nothing changes).
    ::madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
#endif
}

bool commit_range(void* at, size_t bytes)
{
    return ::mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
}

void release_pages(void* at, size_t bytes)
{
    ::madvise(at, bytes, MADV_DONTNEED);
}

}  // namespace tessel::heap_platform
