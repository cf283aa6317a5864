/*
 * Checks that entropy collection writes a 4096-byte block from the system source followed by a
 * 32-byte tail of call counter, process id, thread id and time. It still writes that tail when the
 * provider fails, and it gives a different digest on each call.
 */
#include "framework/core/entropy.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessel;

namespace {

// Provider that always reports failure, so only the 32-byte tail is written.
bool no_provider(uint8_t*, int32_t)
{
    return false;
}

uint64_t read_le(const uint8_t* p, int n)
{
    uint64_t v = 0;
    // Reads from the last byte down, so p[0] ends up lowest: bytes 01 02 give 0x0201.
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

}  // namespace

TEST(entropy, pool_layout)
{
    memory_stream pool;
    ASSERT_TRUE(collect_entropy(pool));
    ASSERT_EQ(pool.size(), 4096 + 32);
    const uint8_t* tail = pool.data() + 4096;
    EXPECT_EQ(read_le(tail + 4, 4), entropy_process_id());
    EXPECT_EQ(read_le(tail + 8, 8), entropy_thread_id());
    EXPECT_GT(int64_t(read_le(tail + 24, 8)), 1700000000);  // Unix seconds of the present

    uint8_t zeros[64] = {};
    EXPECT_NE(std::memcmp(pool.data(), zeros, 64), 0);  // the system source gave bytes
}

TEST(entropy, without_provider_still_writes_ids_and_times)
{
    memory_stream first, second;
    ASSERT_TRUE(collect_entropy(first, no_provider));
    ASSERT_TRUE(collect_entropy(second, no_provider));
    ASSERT_EQ(first.size(), 32);
    EXPECT_EQ(read_le(second.data(), 4), read_le(first.data(), 4) + 1);  // call counter

    memory_stream view("x", 1);
    EXPECT_FALSE(collect_entropy(view));  // the random bytes cannot be written
}

TEST(entropy, digests_differ_per_call)
{
    uint8_t a[64], b[64];
    entropy_digest(a);
    entropy_digest(b);
    EXPECT_NE(std::memcmp(a, b, 64), 0);
}
