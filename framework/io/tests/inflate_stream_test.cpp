/*
 * Tests inflate_stream as a forward-only reader over gzip and zlib data, covering byte push-back,
 * rewind and ownership of its source. Also tests filter_stream, which passes reads through an
 * optional hook and splits writes into pieces. The counting stream records the size of each write
 * the filter hands down, so the splitting can be checked.
 */
#include "framework/io/inflate_stream.h"

#include "framework/core/memory_stream.h"
#include "framework/io/filter_stream.h"
#include "framework/io/tests/inflate_test_util.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessel;

namespace {

// Records the size of every write it takes.
class counting_stream : public memory_stream {
public:
    std::vector<int32_t> writes;
    bool write(const void* data, int32_t n, int32_t& done) override
    {
        // Sizes are recorded before the write is passed on, so failed writes are counted too.
        writes.push_back(n);
        return memory_stream::write(data, n, done);
    }
};

}  // namespace

TEST(inflate_stream, reads_a_gzip_file_whole)
{
    std::string packed = read_fixture("plain.gz");
    memory_stream source(packed.data(), int32_t(packed.size()));
    strong_ref<inflate_stream> s = make_ref<inflate_stream>(&source, format_gzip, false);
    // The stream cannot seek: size and position are -1, and seeking or skipping back fails.
    EXPECT_EQ(s->caps(), stream_open | stream_readable | stream_buffered);
    EXPECT_EQ(s->size(), -1);
    EXPECT_EQ(s->tell(), -1);
    EXPECT_FALSE(s->seek(0, stream::from_start));
    EXPECT_FALSE(stream::skip(*s, -1));
    std::string out;
    ASSERT_TRUE(drain(*s, out, 1000));
    EXPECT_EQ(out.size(), 20000u);
    EXPECT_TRUE(s->at_end());

    // Byte-wise reading with push-back, then rewind gives the same bytes again.
    ASSERT_TRUE(s->rewind());
    EXPECT_FALSE(s->at_end());
    int b0 = s->read_byte();
    int b1 = s->read_byte();
    s->unread_byte(b1);
    // unread_byte takes one byte back, so the count of bytes delivered drops from 2 to 1.
    EXPECT_EQ(s->char_count(), 1);
    EXPECT_EQ(s->read_byte(), b1);
    std::string rest;
    ASSERT_TRUE(drain(*s, rest, 0));
    EXPECT_EQ(std::string(1, char(b0)) + char(b1) + rest, out);
    EXPECT_EQ(s->read_byte(), -1);
    EXPECT_EQ(s->char_count(), 20000);

    // Closing leaves a source it does not own open and usable.
    EXPECT_TRUE(s->close());
    EXPECT_TRUE(source.rewind());
    // 31 is the first byte of the gzip header, so the source could still be rewound to its start
    // and read.
    EXPECT_EQ(source.read_byte(), 31);
}

TEST(inflate_stream, owned_source_dies_with_the_stream)
{
    std::string packed = read_fixture("text.zlib");
    // The source lives on the ref-counted heap, and the added weak reference lets is_alive be
    // asked after the stream has released it.
    auto* source = new (ref_counted_heap_alloc(sizeof(memory_stream))) memory_stream(packed.data(), int32_t(packed.size()));
    source->add_weak_ref();
    weak_ref watch(source);
    {
        strong_ref<inflate_stream> s = make_ref<inflate_stream>(source, format_zlib, true);
        std::string out;
        ASSERT_TRUE(drain(*s, out, 65536));
        EXPECT_EQ(out.size(), 152707u);
    }
    // The stream held the last strong reference, so the source is gone; release_weak then drops
    // the weak reference added before.
    EXPECT_FALSE(ref_counted::is_alive(source));
    ref_counted::release_weak(source);
}

TEST(filter_stream, passes_reads_through_the_hook_and_writes_in_small_pieces)
{
    counting_stream inner;
    filter_stream f;
    f.set_inner(&inner);
    int32_t done = 0;
    ASSERT_TRUE(f.write("abcdefghijklmnopqrst", 20, done));
    EXPECT_EQ(done, 20);
    // A 20-byte write reaches the inner stream as 8 + 8 + 4.
    EXPECT_EQ(inner.writes, (std::vector<int32_t>{8, 8, 4}));
    EXPECT_TRUE(f.write("", 0, done));
    EXPECT_FALSE(f.write("x", -1, done));

    int32_t seen = 0;
    // The hook shifts each byte down by 32, turning lower-case ASCII into capitals, and counts the
    // bytes it sees: 5 from read plus 1 from read_byte gives 6.
    filter_stream::read_hook hook([&seen](uint8_t* bytes, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            bytes[i] = uint8_t(bytes[i] - 32);
        seen += n;
    });
    f.set_on_read(hook);
    ASSERT_TRUE(f.rewind());
    char buffer[5];
    ASSERT_TRUE(f.read(buffer, 5, done));
    EXPECT_EQ(std::string(buffer, 5), "ABCDE");
    EXPECT_EQ(f.read_byte(), 'F');
    EXPECT_EQ(seen, 6);
    EXPECT_EQ(f.tell(), 6);
    EXPECT_EQ(f.caps(), inner.caps());
    EXPECT_TRUE(f.close());
    // Closing the filter left the inner stream open at position 6, so its next byte is 'g'.
    EXPECT_EQ(inner.read_byte(), 'g');  // the inner stream stays open
}
