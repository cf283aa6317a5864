/*
 * Tests how a string is stored in a stream: a 4-byte little-endian length, then the UTF-8 bytes
 * without a terminator. It also tests how read_from_stream handles short, negative, truncated and
 * oversized records on streams that can and cannot report their size. A failed read must leave the
 * target string as it was. record builds such records by hand.
 */
#include "framework/core/memory_stream.h"
#include "framework/core/string.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessel;

namespace {

// A memory stream that cannot tell its size, as a pipe or an inflating stream.
class one_way_stream : public memory_stream {
public:
    using memory_stream::memory_stream;
    // Clearing the seekable cap and reporting -1 for size and tell gives a stream of unknown
    // length.
    int32_t caps() const override { return memory_stream::caps() & ~stream_seekable; }
    int64_t size() override { return -1; }
    int64_t tell() override { return -1; }
};

std::string record(int32_t count, const std::string& bytes)
{
    std::string r;
    for (int i = 0; i < 4; ++i)
        r += char(uint32_t(count) >> (8 * i));
    return r + bytes;
}

}  // namespace

TEST(string_storage, round_trip)
{
    std::string big(5000, 'q');
    const char* texts[] = {"", "short", "caf\xc3\xa9", big.c_str()};
    memory_stream out;
    for (const char* t : texts)
        ASSERT_TRUE(string(t).write_to_stream(out));
    // Four length fields plus 0, 5, 5 and 5000 text bytes; "caf\xc3\xa9" is 5 bytes.
    EXPECT_EQ(out.length(), 4 * 4 + 0 + 5 + 5 + 5000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 4, 9), record(5, "short"));

    out.rewind();
    for (const char* t : texts) {
        // Each read replaces the previous contents.
        string s = "previous";
        ASSERT_TRUE(s.read_from_stream(out));
        EXPECT_TRUE(s.equals_cstr(t));
    }
    string s;
    EXPECT_FALSE(s.read_from_stream(out));  // at the end
}

TEST(string_storage, bad_records_fail_and_leave_the_string)
{
    std::string big(4096, 'b');
    struct {
        const char* name;
        std::string bytes;
        bool ok;
        std::string text;
    } cases[] = {
        {"count of 4096 on the heap path", record(4096, big), true, big},
        {"inner zero cuts the text", record(5, std::string("ab\0cd", 5)), true, "ab"},
        {"negative count", record(-1, "abc"), false, ""},
        {"short count", std::string("\x03\x00", 2), false, ""},
        {"short text", record(10, "abc"), false, ""},
        {"short long text", record(5000, big), false, ""},
        {"forged huge count", record(0x7ffffff0, "abc"), false, ""},
    };
    // Each record is read once from a view that knows its size and once from one_way_stream, and
    // both must give the same result.
    for (const auto& c : cases) {
        for (bool seekable : {true, false}) {
            memory_stream view(c.bytes.data(), int32_t(c.bytes.size()));
            one_way_stream pipe(c.bytes.data(), int32_t(c.bytes.size()));
            stream& in = seekable ? static_cast<stream&>(view) : pipe;
            string s = "unchanged";
            EXPECT_EQ(s.read_from_stream(in), c.ok) << c.name;
            EXPECT_TRUE(c.ok ? s.equals_cstr(c.text.c_str()) : s.equals_cstr("unchanged"))
                << c.name << (seekable ? "" : " (one way)");
        }
    }
}
