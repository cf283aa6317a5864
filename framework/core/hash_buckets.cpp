#include "framework/core/hash_buckets.h"

#include "framework/core/heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// The room and count before the heads.
constexpr size_t header_ints = 2;

int32_t* new_block(int32_t room)
{
    auto* block = static_cast<int32_t*>(mem_alloc((header_ints + size_t(room)) * sizeof(int32_t)));
    if (!block) {
        // A map that cannot chain its entries cannot find them: stop rather than lose them.
        std::fprintf(stderr, "hash_buckets: out of memory\n");
        std::fflush(stderr);
        std::abort();
    }
    block[0] = room;
    block[1] = 0;
    return block + header_ints;
}

}  // namespace

void hash_buckets::reset(int32_t n)
{
    if (n > room()) {
        destroy();
        data = new_block(n);
    }
    if (!data)
        return;
    data[-1] = n;
    // -1 in every byte is -1 in every bucket.
    std::memset(data, 0xff, size_t(n) * sizeof(int32_t));
}

void hash_buckets::destroy()
{
    if (data)
        mem_free(data - header_ints);
    data = nullptr;
}

void hash_buckets::copy_from(const hash_buckets& other)
{
    int32_t n = other.count();
    if (n == 0) {
        clear();
        return;
    }
    if (n > room()) {
        destroy();
        data = new_block(n);
    }
    data[-1] = n;
    std::memcpy(data, other.data, size_t(n) * sizeof(int32_t));
}

}  // namespace tessel
