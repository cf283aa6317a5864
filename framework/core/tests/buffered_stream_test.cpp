/*
 * Tests the buffered stream by putting it over an in-memory stream that logs the size of every
 * read and write that reaches it and counts its seeks. Each test fills that stream with a known
 * byte pattern, works through the buffered wrapper, and then checks both the bytes and the calls
 * that got through. Together the tests show that reads and writes reach the inner stream in whole
 * buffers, that seeks inside the read-ahead stay local, that pending bytes survive a failed flush,
 * and that a negative buffer size passes calls straight through.
 */
#include "framework/core/buffered_stream.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessel;

namespace {

// An owning memory stream that stands in for a file and records the calls that reach it.
class recording_stream : public memory_stream {
public:
    // Logs the size requested of the inner stream before serving it, so a test can see how the
    // buffer splits reads.
    bool read(void* buffer, int32_t n, int32_t& done) override
    {
        read_sizes.push_back(n);
        return memory_stream::read(buffer, n, done);
    }
    bool write(const void* data, int32_t n, int32_t& done) override
    {
        write_sizes.push_back(n);
        // Reports zero bytes done and failure without storing anything, standing in for a device
        // that refuses writes.
        if (fail_writes) {
            done = 0;
            return false;
        }
        return memory_stream::write(data, n, done);
    }
    // Counts every seek that reaches the inner stream, including any made by the setup code.
    bool seek(int64_t offset, int origin) override
    {
        ++seeks;
        return memory_stream::seek(offset, origin);
    }
    std::vector<int32_t> read_sizes;
    std::vector<int32_t> write_sizes;
    int seeks = 0;
    bool fail_writes = false;
};

// Writes n pattern bytes and rewinds, then clears the write log and seek count so a test sees only
// the calls made through the buffered stream.
void fill(recording_stream& s, int32_t n)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        bytes[size_t(i)] = uint8_t(i * 31 + 7);
    int32_t done = 0;
    s.write(bytes.data(), n, done);
    s.rewind();
    s.write_sizes.clear();
    s.seeks = 0;
}

uint8_t byte_at(int32_t i)
{
    // Only the low 8 bits are kept: byte 115 is 115*31+7 = 3572, which is 244 after truncation.
    return uint8_t(i * 31 + 7);
}

}  // namespace

TEST(buffered_stream, reads_whole_buffers_and_counts_position)
{
    recording_stream file;
    fill(file, 30000);
    // The inner stream already sits at 5, so the wrapper must take its starting position from the
    // inner stream; the seek count is reset afterwards so that only the wrapper's seeks count.
    file.seek(5, stream::from_start);
    file.seeks = 0;
    buffered_stream b(&file, buffered_stream::default_buffer_size);
    EXPECT_EQ(b.caps(), file.caps() | stream_buffered);
    EXPECT_EQ(b.tell(), 5);

    uint8_t buffer[10];
    int32_t done = 0;
    ASSERT_TRUE(b.read(buffer, 10, done));
    EXPECT_EQ(done, 10);
    EXPECT_EQ(buffer[0], byte_at(5));
    // One 8192-byte inner read filled the buffer with positions 5 to 8196, so moving to 115 needs
    // no inner seek.
    ASSERT_TRUE(b.seek(100, stream::from_current));  // within the read-ahead
    EXPECT_EQ(b.tell(), 115);
    EXPECT_EQ(file.seeks, 0);
    EXPECT_EQ(b.read_byte(), byte_at(115));
    EXPECT_EQ(file.read_sizes, std::vector<int32_t>{8192});

    // A read larger than the buffer still asks the inner stream for whole buffers.
    std::vector<uint8_t> big(20000);
    ASSERT_TRUE(b.read(big.data(), 20000, done));
    EXPECT_EQ(done, 20000);
    // read_byte took position 115, so this read began at 116 and its last byte is at 20115.
    EXPECT_EQ(big[19999], byte_at(116 + 19999));
    for (int32_t n : file.read_sizes)
        EXPECT_EQ(n, 8192);

    // At the end: a short count, then zero bytes, both successful.
    ASSERT_TRUE(b.read(big.data(), 20000, done));
    // 30000 - 20116 leaves 9884 bytes.
    EXPECT_EQ(done, 30000 - 20116);
    ASSERT_TRUE(b.read(big.data(), 10, done));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(b.tell(), 30000);
    EXPECT_EQ(b.read_byte(), -1);
}

TEST(buffered_stream, read_byte_on_fresh_stream)
{
    recording_stream file;
    fill(file, 100);
    buffered_stream b(&file, 8192);
    EXPECT_EQ(b.read_byte(), byte_at(0));
    EXPECT_EQ(b.read_byte(), byte_at(1));
    EXPECT_EQ(b.read_byte(), byte_at(2));
    EXPECT_EQ(b.tell(), 3);
    EXPECT_EQ(b.char_count(), 3);
    EXPECT_FALSE(b.at_end());
    // All three bytes came from a single inner read.
    EXPECT_EQ(file.read_sizes.size(), 1u);
    // 3 + 97 lands exactly on the end at 100.
    ASSERT_TRUE(b.seek(97, stream::from_current));
    EXPECT_TRUE(b.at_end());
    EXPECT_EQ(b.read_byte(), -1);
}

TEST(buffered_stream, seek_outside_buffer_reaches_inner)
{
    recording_stream file;
    fill(file, 20000);
    buffered_stream b(&file, 8192);
    b.read_byte();
    struct {
        int64_t offset;
        int origin;
        int64_t position;
    } cases[] = {
        {15000, stream::from_start, 15000},
        {-10, stream::from_current, 14991},  // backwards always reaches the inner stream
        {-1, stream::from_end, 19999},
        {0, stream::from_start, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(b.seek(c.offset, c.origin));
        EXPECT_EQ(b.tell(), c.position);
        // Each read_byte moves one past its target, so the -10 case starts from 15001 and lands at
        // 14991.
        EXPECT_EQ(b.read_byte(), byte_at(int32_t(c.position)));
    }
}

TEST(buffered_stream, writes_reach_inner_in_whole_buffers)
{
    recording_stream file;
    {
        buffered_stream b(&file, 8192);
        std::vector<uint8_t> data(20000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i);
        int32_t done = 0;
        ASSERT_TRUE(b.write(data.data(), 20000, done));
        EXPECT_EQ(done, 20000);
        // Two full buffers went to the file; the remaining 3616 bytes stay pending.
        EXPECT_EQ(file.write_sizes, (std::vector<int32_t>{8192, 8192}));
        EXPECT_EQ(b.tell(), 20000);
        EXPECT_EQ(file.size(), 16384);
    }  // destruction writes what waits
    EXPECT_EQ(file.write_sizes, (std::vector<int32_t>{8192, 8192, 20000 - 16384}));
    EXPECT_EQ(file.size(), 20000);
    EXPECT_EQ(file.data()[19999], uint8_t(19999));
}

TEST(buffered_stream, flush_failure_keeps_bytes)
{
    recording_stream file;
    buffered_stream b(&file, 8192);
    int32_t done = 0;
    ASSERT_TRUE(b.write("abc", 3, done));
    file.fail_writes = true;
    // The failed flush keeps "abc" pending so that a later close can still write it.
    EXPECT_FALSE(b.flush());
    EXPECT_FALSE(b.close());  // the inner stream stays attached
    EXPECT_EQ(b.inner(), &file);
    file.fail_writes = false;
    // This close writes the three kept bytes, then detaches the inner stream.
    ASSERT_TRUE(b.close());
    EXPECT_EQ(b.inner(), nullptr);
    EXPECT_EQ(file.size(), 3);

    // Closed: everything that needs the inner stream fails.
    EXPECT_FALSE(b.write("x", 1, done));
    EXPECT_FALSE(b.seek(0, stream::from_start));
    EXPECT_FALSE(b.truncate());
    EXPECT_EQ(b.read_byte(), -1);
}

TEST(buffered_stream, close_leaves_inner_at_logical_position)
{
    recording_stream file;
    fill(file, 1000);
    buffered_stream b(&file, 8192);
    uint8_t buffer[10];
    int32_t done = 0;
    ASSERT_TRUE(b.read(buffer, 10, done));
    ASSERT_TRUE(b.close());
    // The inner stream read ahead as far as byte 1000, yet close leaves it at the 10 bytes
    // actually consumed.
    EXPECT_EQ(file.tell(), 10);
    EXPECT_EQ(file.read_byte(), byte_at(10));
}

TEST(buffered_stream, write_after_seek_and_truncate)
{
    recording_stream file;
    fill(file, 100);
    buffered_stream b(&file, 8192);
    b.read_byte();
    ASSERT_TRUE(b.seek(50, stream::from_start));
    int32_t done = 0;
    ASSERT_TRUE(b.write("XY", 2, done));
    // The file is cut right after the two written bytes, at 52; the bytes before offset 50 stay
    // untouched.
    ASSERT_TRUE(b.truncate());
    EXPECT_EQ(file.size(), 52);
    EXPECT_EQ(file.data()[50], 'X');
    EXPECT_EQ(file.data()[49], byte_at(49));
}

TEST(buffered_stream, without_buffers_passes_through)
{
    recording_stream file;
    fill(file, 10);
    // With a negative buffer size, the read of 4 reaches the inner stream as a read of 4.
    buffered_stream b(&file, -1);
    uint8_t buffer[4];
    int32_t done = 0;
    ASSERT_TRUE(b.read(buffer, 4, done));
    EXPECT_EQ(done, 4);
    EXPECT_EQ(file.read_sizes, std::vector<int32_t>{4});
    EXPECT_EQ(b.tell(), 4);
}
