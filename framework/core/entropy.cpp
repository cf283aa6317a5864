/*
 * Builds the entropy pool from a random source plus identity and time values, and condenses a
 * fresh pool into a 64-byte SHA-512 digest through a hashing_stream.
 */
#include "framework/core/entropy.h"

#include "framework/core/clock.h"
#include "framework/core/date_time.h"
#include "framework/core/hashing_stream.h"
#include "framework/core/memory_stream.h"

#include <atomic>
#include <cstring>

namespace tessel {
namespace {

constexpr int32_t random_pool_bytes = 4096;

// Counts pools process-wide, so two pools taken on one thread within one clock tick still differ.
std::atomic<uint32_t> g_entropy_calls{0};

// Writes the low `size` bytes of value, lowest first; size must be at most 8.
bool write_le(memory_stream& out, uint64_t value, int32_t size)
{
    uint8_t bytes[8];
    for (int32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    return stream::write_exact(out, bytes, size);
}

}  // namespace

bool collect_entropy(memory_stream& out)
{
    return collect_entropy(out, system_random_bytes);
}

bool collect_entropy(memory_stream& out, entropy_source source)
{
    uint8_t random[random_pool_bytes];
    std::memset(random, 0, sizeof(random));
    if (source && source(random, random_pool_bytes)) {
        if (!stream::write_exact(out, random, random_pool_bytes))
            return false;
    }
    date_time now;
    now.now_utc();
    bool ok = write_le(out, ++g_entropy_calls, 4);
    ok &= write_le(out, entropy_process_id(), 4);
    ok &= write_le(out, entropy_thread_id(), 8);
    ok &= write_le(out, clock::ticks(), 8);
    ok &= write_le(out, uint64_t(now.to_unix_seconds()), 8);
    return ok;
}

void entropy_digest(uint8_t digest[64])
{
    memory_stream pool;
    collect_entropy(pool);
    pool.rewind();
    hashing_stream sink;
    // The pool was rewound, so the copy feeds the hash from its first byte.
    stream::copy_from(sink, pool, -1);
    sink.finish(digest);
}

}  // namespace tessel
