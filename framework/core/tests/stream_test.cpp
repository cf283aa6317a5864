/*
 * Tests the shared stream behaviour through a memory stream and the forward-only trickle_stream.
 * It covers the stack of pushed-back bytes and its effect on char_count, the defaults of a stream
 * without position, and the static helpers read_all, copy_from and skip. trickle_stream hands out
 * at most piece bytes per read and counts its reads, so the helpers' loops and limits run without
 * seeking.
 */
#include "framework/core/memory_stream.h"
#include "framework/core/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tessel;

namespace {

// A forward-only source: no seeking, position unknown, reads in small pieces.
class trickle_stream : public stream {
public:
    // text must outlive the stream and end in a zero byte, where reads stop.
    trickle_stream(const char* text, int32_t piece) : text_(text), piece_(piece) {}
    int32_t caps() const override { return stream_open | stream_readable; }
    bool read(void* buffer, int32_t n, int32_t& done) override
    {
        reads += 1;
        // done is the smallest of the request, the piece size and what is left, so "abc" with
        // piece 2 gives reads of 2, then 1, then 0.
        done = std::min({n, piece_, int32_t(std::strlen(text_ + at_))});
        std::memcpy(buffer, text_ + at_, size_t(done));
        at_ += done;
        // A read at the end succeeds with done 0 unless fail_at_end is set, when it reports
        // failure.
        return !fail_at_end || done > 0;
    }
    int reads = 0;
    bool fail_at_end = false;

private:
    const char* text_;
    int32_t piece_;
    int32_t at_ = 0;
};

std::string as_text(const array<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data), size_t(bytes.count));
}

}  // namespace

TEST(stream, unread_bytes_come_back_last_first)
{
    memory_stream s("xyz", 3);
    EXPECT_EQ(s.read_byte(), 'x');
    // char_count counts bytes taken by read_byte: 1 after 'x'.
    EXPECT_EQ(s.char_count(), 1);
    s.unread_byte('a');
    s.unread_byte('b');
    s.unread_byte(-1);  // an end mark pushed back changes nothing
    // While bytes are pushed back the count is -1; reading both back restores it to 1.
    EXPECT_EQ(s.char_count(), -1);
    EXPECT_EQ(s.read_byte(), 'b');
    EXPECT_EQ(s.read_byte(), 'a');
    EXPECT_EQ(s.char_count(), 1);
    EXPECT_EQ(s.read_byte(), 'y');

    // Pushed-back bytes survive seeks and plain reads until cleared; the stack grows
    // past its inline room.
    for (int i = 0; i < 20; ++i)
        s.unread_byte('0' + i % 10);
    // The 20 pushed bytes stay through the rewind and a plain read, which takes 'x' from the data;
    // read_byte then returns the last one pushed, '9'.
    s.rewind();
    char c;
    int32_t done = 0;
    ASSERT_TRUE(s.read(&c, 1, done));
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(s.read_byte(), '9');
    s.clear_unread();
    EXPECT_EQ(s.read_byte(), 'y');
}

TEST(stream, read_byte_at_end_keeps_char_count)
{
    trickle_stream s("a", 1);
    EXPECT_EQ(s.read_byte(), 'a');
    // At the end read_byte returns -1 and does not count a byte.
    EXPECT_EQ(s.read_byte(), -1);
    EXPECT_EQ(s.char_count(), 1);
    s.set_char_count(40);
    EXPECT_EQ(s.char_count(), 40);
}

TEST(stream, defaults_of_a_stream_without_position)
{
    trickle_stream s("abc", 2);
    // For a stream that does not override them, tell and size give -1, seek, truncate and write
    // fail, clone gives null and flush succeeds.
    EXPECT_EQ(s.tell(), -1);
    EXPECT_EQ(s.size(), -1);
    EXPECT_FALSE(s.seek(0, stream::from_start));
    EXPECT_FALSE(s.truncate());
    EXPECT_EQ(s.clone(), nullptr);
    EXPECT_TRUE(s.name().is_empty());
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(s.at_end());
    int32_t done = 5;
    EXPECT_FALSE(s.write("x", 1, done));
    EXPECT_EQ(done, 0);
}

TEST(stream, read_all_of_seekable_reads_from_start)
{
    memory_stream s("hello world", 11);
    s.seek(6, stream::from_start);
    array<uint8_t> out;
    // The spare of 1 is room beyond the data: 11 bytes plus one spare give room of at least 12,
    // and the whole stream is read although it was positioned at 6.
    ASSERT_TRUE(stream::read_all(s, out, 1, 100));
    EXPECT_EQ(as_text(out), "hello world");
    EXPECT_GE(out.room(), 12);

    EXPECT_FALSE(stream::read_all(s, out, 0, 10));  // larger than the limit: nothing read
    EXPECT_EQ(out.count, 0);
    EXPECT_FALSE(stream::read_all(s, out, 1, 11));  // the spare counts against the limit
    // A negative spare is refused.
    EXPECT_FALSE(stream::read_all(s, out, -1, 100));

    memory_stream empty;
    // An empty stream succeeds even with a limit of 0.
    EXPECT_TRUE(stream::read_all(empty, out, 0, 0));
    EXPECT_EQ(out.count, 0);
}

TEST(stream, read_all_of_forward_only_reads_the_rest)
{
    trickle_stream s("0123456789", 3);
    EXPECT_EQ(s.read_byte(), '0');
    array<uint8_t> out;
    // Without seeking, read_all takes what is left after the '0' already read: 9 bytes, exactly
    // the limit.
    ASSERT_TRUE(stream::read_all(s, out, 0, 9));
    EXPECT_EQ(as_text(out), "123456789");

    trickle_stream over("0123456789", 4);
    // Ten bytes exceed the limit of 9, so the read fails.
    EXPECT_FALSE(stream::read_all(over, out, 0, 9));

    trickle_stream broken("abc", 4);
    broken.fail_at_end = true;
    // A failing read at the end makes read_all fail.
    EXPECT_FALSE(stream::read_all(broken, out, 0, 100));
}

TEST(stream, copy_from_with_and_without_limit)
{
    std::string text(20000, 'q');
    text[19999] = 'z';
    memory_stream source(text.data(), int32_t(text.size()));
    memory_stream all;
    // A count of -1 copies every remaining byte; the last byte shows the end was reached.
    ASSERT_TRUE(stream::copy_from(all, source, -1));
    EXPECT_EQ(all.length(), 20000);
    EXPECT_EQ(all.data()[19999], 'z');

    source.rewind();
    memory_stream part;
    ASSERT_TRUE(stream::copy_from(part, source, 9000));
    EXPECT_EQ(part.length(), 9000);
    // A positive count stops the copy there and leaves the source at 9000.
    EXPECT_EQ(source.tell(), 9000);
    EXPECT_FALSE(stream::copy_from(part, source, 20000));  // the source runs out

    trickle_stream untouched("abc", 1);
    memory_stream view("v", 1);  // not writable
    // A count of 0 succeeds without reading the source; -1 then fails with the read-only view as
    // target.
    EXPECT_TRUE(stream::copy_from(view, untouched, 0));
    EXPECT_EQ(untouched.reads, 0);
    EXPECT_FALSE(stream::copy_from(view, untouched, -1));
}

TEST(stream, skip)
{
    trickle_stream s("abcdefghij", 10);
    EXPECT_TRUE(stream::skip(s, 4));
    EXPECT_EQ(s.read_byte(), 'e');
    EXPECT_FALSE(stream::skip(s, 10));  // fewer bytes left than asked
    EXPECT_FALSE(stream::skip(s, -1));  // needs a seek, which this stream lacks

    memory_stream m("abcdef", 6);
    EXPECT_TRUE(stream::skip(m, 4));
    // A memory stream can seek, so skipping -2 moves back from 4 to 2 and 'c' is read.
    EXPECT_TRUE(stream::skip(m, -2));
    EXPECT_EQ(m.read_byte(), 'c');
}
