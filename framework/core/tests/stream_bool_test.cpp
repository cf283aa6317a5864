/*
 * Checks that booleans pass through a stream as single bytes: true and false read back as written,
 * a read past the end fails and leaves the target unchanged, and any non-zero stored byte reads as
 * true.
 */
#include "framework/core/stream_bool.h"

#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

using namespace tessel;

TEST(stream_bool, bytes_round_trip_and_short_reads_fail)
{
    memory_stream out;
    ASSERT_TRUE(stream_write_bool(out, true));
    ASSERT_TRUE(stream_write_bool(out, false));
    ASSERT_TRUE(out.rewind());
    bool value = false;
    EXPECT_TRUE(stream_read_bool(out, value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(stream_read_bool(out, value));
    EXPECT_FALSE(value);
    value = true;
    EXPECT_FALSE(stream_read_bool(out, value));  // at the end: nothing read
    EXPECT_TRUE(value);                           // and nothing changed

    const uint8_t stored[] = {7};  // any non-zero byte reads as true
    memory_stream view(stored, 1);
    EXPECT_TRUE(stream_read_bool(view, value = false));
    EXPECT_TRUE(value);
}
