/*
 * Tests memory_stream in two modes. A view reads bytes it does not own and refuses every change.
 * An owning stream keeps its own bytes and grows as it is written. The position may go past the
 * end: reads there return no bytes, and a write fills the gap with zeros. A clone keeps the
 * source's position; it copies bytes that the source owns, but shares the bytes of a view. A view
 * made from a string keeps that text alive for its clones after the string changes or goes away.
 */
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessel;

TEST(memory_stream, view_of_text)
{
    strong_ref<memory_stream> s = memory_stream::from_cstr("abc");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->is_view());
    // A view reports caps 43 and an owning stream 47; the tests compare these exact values.
    EXPECT_EQ(s->caps(), 43);
    EXPECT_EQ(s->size(), 3);
    EXPECT_EQ(s->read_byte(), 'a');
    EXPECT_EQ(s->read_byte(), 'b');
    EXPECT_EQ(s->read_byte(), 'c');
    EXPECT_EQ(s->read_byte(), -1);
    EXPECT_TRUE(s->at_end());

    int32_t done = 9;
    // Every call that would change or resize a view returns false.
    EXPECT_FALSE(s->write("x", 1, done));
    EXPECT_FALSE(s->clear());
    EXPECT_FALSE(s->reserve(10));
    EXPECT_FALSE(s->truncate());
    EXPECT_FALSE(s->release_storage());

    // A null pointer gives an empty owning stream, not a view.
    strong_ref<memory_stream> none = memory_stream::from_cstr(nullptr);
    EXPECT_FALSE(none->is_view());
    EXPECT_EQ(none->caps(), 47);
    EXPECT_EQ(none->size(), 0);
}

TEST(memory_stream, owning_write_seek_read)
{
    memory_stream s;
    int32_t done = 0;
    ASSERT_TRUE(s.write("12345", 5, done));
    EXPECT_EQ(done, 5);
    ASSERT_TRUE(s.seek(2, stream::from_start));
    // A write inside the data overwrites it in place, so the length stays 5.
    ASSERT_TRUE(s.write("x", 1, done));
    EXPECT_EQ(s.length(), 5);
    ASSERT_TRUE(s.seek(-1, stream::from_end));
    EXPECT_EQ(s.read_byte(), '5');
    EXPECT_EQ(std::memcmp(s.data(), "12x45", 5), 0);

    // Past the end: reads give 0 bytes and succeed; writing there leaves a zero gap.
    ASSERT_TRUE(s.seek(8, stream::from_start));
    char buffer[4];
    // Reading at position 8 of a 5-byte stream succeeds but gives 0 bytes.
    ASSERT_TRUE(s.read(buffer, 4, done));
    EXPECT_EQ(done, 0);
    // Writing at 8 makes the length 9, and bytes 5 to 7 become zero.
    ASSERT_TRUE(s.write("!", 1, done));
    EXPECT_EQ(s.length(), 9);
    EXPECT_EQ(std::memcmp(s.data(), "12x45\0\0\0!", 9), 0);

    ASSERT_TRUE(s.seek(3, stream::from_start));
    // truncate cuts at the current position, which is 3.
    ASSERT_TRUE(s.truncate());
    EXPECT_EQ(s.size(), 3);
    ASSERT_TRUE(s.clear());
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.tell(), 0);
}

TEST(memory_stream, seek_targets)
{
    memory_stream s("0123456789", 10);
    struct {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;
    } cases[] = {
        {4, stream::from_start, true, 4},
        {2, stream::from_current, true, 6},
        {-3, stream::from_end, true, 7},
        {-100, stream::from_current, true, 0},  // clamped to the start
        {50, stream::from_start, true, 50},     // past the end is accepted
        {7, 9, true, 7},                        // unknown origins count from the start
        {int64_t(1) << 31, stream::from_start, false, 7},
        {-(int64_t(1) << 32), stream::from_end, false, 7},
    };
    // All rows run on one stream in turn, so each row starts where the last one ended: 4, then
    // 4+2=6, then 10-3=7, then 7-100 clamps to 0.
    for (const auto& c : cases) {
        // A failed seek leaves the position unchanged, so both failing rows still report 7.
        EXPECT_EQ(s.seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(s.tell(), c.position) << c.offset << " from " << c.origin;
    }
}

TEST(memory_stream, storage_moves_out_of_inline_buffer)
{
    memory_stream s;
    char block[100];
    // Each block holds bytes 0 to 99, so byte 999 is 99 from the tenth copy.
    for (int i = 0; i < 100; ++i)
        block[i] = char(i);
    int32_t done = 0;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(s.write(block, 100, done));
    EXPECT_EQ(s.size(), 1000);
    EXPECT_EQ(s.data()[999], 99);
    ASSERT_TRUE(s.reserve(5000));
    // After release_storage the stream is empty, and it can still be written.
    ASSERT_TRUE(s.release_storage());
    EXPECT_EQ(s.size(), 0);
    ASSERT_TRUE(s.write("ok", 2, done));
    EXPECT_EQ(s.size(), 2);
}

TEST(memory_stream, clones_are_independent)
{
    memory_stream owner;
    int32_t done = 0;
    owner.write("abcdef", 6, done);
    owner.seek(2, stream::from_start);
    // A clone starts with no holder, so this strong_ref gives it its first and only count.
    strong_ref<stream> held(owner.clone());  // a clone is not held by anyone yet
    ASSERT_TRUE(held);
    EXPECT_EQ(held->strong_count(), 1);
    // The clone keeps the owner's position, 2.
    EXPECT_EQ(held->tell(), 2);
    EXPECT_EQ(held->read_byte(), 'c');
    owner.seek(0, stream::from_start);
    owner.write("Z", 1, done);
    held->seek(0, stream::from_start);
    EXPECT_EQ(held->read_byte(), 'a');  // a copy of the bytes, not a view of them

    const char text[] = "view";
    memory_stream view(text, 4);
    view.seek(1, stream::from_start);
    // A clone of a view is still a view (caps 43) and keeps position 1, so it reads 'i'.
    strong_ref<stream> view_copy(view.clone());
    EXPECT_EQ(view_copy->caps(), 43);
    EXPECT_EQ(view_copy->read_byte(), 'i');
}

TEST(memory_stream, a_string_view_shares_its_text_with_clones)
{
    strong_ref<stream> clone;
    const uint8_t* bytes = nullptr;
    {
        string text("0123456789");
        strong_ref<memory_stream> s = memory_stream::from_string(text);
        EXPECT_TRUE(s->is_view());
        EXPECT_EQ(s->caps(), 43);
        int32_t done = 0;
        EXPECT_FALSE(s->write("x", 1, done));
        bytes = s->data();
        // The view points at the string's own characters; nothing is copied.
        EXPECT_EQ(static_cast<const void*>(bytes), static_cast<const void*>(text.c_str()));
        s->seek(3, stream::from_start);
        clone = strong_ref<stream>(s->clone());
        // A change of the string afterwards gives the string a copy of its own.
        text.append_cstr("!");
    }
    // The clone outlives the stream and the string, and reads the shared bytes.
    auto* m = static_cast<memory_stream*>(clone.get());
    // The clone still reads the same bytes after the stream and the string are gone.
    EXPECT_EQ(m->data(), bytes);
    EXPECT_EQ(m->length(), 10);
    EXPECT_EQ(clone->read_byte(), '3');
    clone->seek(-1, stream::from_end);
    EXPECT_EQ(clone->read_byte(), '9');
    EXPECT_EQ(clone->read_byte(), -1);

    // Even an empty string gives a view, with size 0.
    strong_ref<memory_stream> empty = memory_stream::from_string(string());
    EXPECT_TRUE(empty->is_view());
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(empty->read_byte(), -1);
}
