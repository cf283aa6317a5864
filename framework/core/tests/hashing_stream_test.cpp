/*
 * Tests the SHA-512 hashing stream. The digest must not depend on how writes are split, and it
 * must match known values. It is taken over the bytes passed through an inner stream on read or
 * write. Seek and truncate reach the inner stream, and close detaches it.
 */
#include "framework/core/hashing_stream.h"
#include "framework/core/memory_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessel;

namespace {

std::string hex(const uint8_t* d, int n)
{
    // Each byte becomes two lowercase digits, high half first: 0xab gives "ab".
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

std::string digest_of(hashing_stream& h)
{
    uint8_t d[sha512::digest_size];
    h.finish(d);
    return hex(d, sha512::digest_size);
}

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 131 + (i >> 8));
    return v;
}

}  // namespace

TEST(hashing_stream, pieces_of_any_size_give_one_digest)
{
    std::vector<uint8_t> data = pattern(1000);
    hashing_stream whole;
    int32_t done = 0;
    ASSERT_TRUE(whole.write(data.data(), 1000, done));
    EXPECT_EQ(done, 1000);
    std::string expected = digest_of(whole);

    // Sizes sit around the 128-byte SHA-512 block, so pieces end just before, on and just after
    // block edges.
    for (int32_t piece : {1, 7, 127, 128, 129, 200, 256, 999}) {
        hashing_stream h;
        for (int32_t at = 0; at < 1000; at += piece)
            ASSERT_TRUE(h.write(data.data() + at, std::min(piece, 1000 - at), done));
        EXPECT_EQ(digest_of(h), expected) << "pieces of " << piece;
    }

    hashing_stream mixed;  // partial block, then a run of whole blocks from the input
    mixed.write(data.data(), 5, done);
    // After the 5 buffered bytes, 123 of these fill the block, 384 go as three whole blocks and 93
    // stay buffered.
    mixed.write(data.data() + 5, 600, done);
    mixed.write(nullptr, 3, done);  // ignored
    mixed.write(data.data() + 605, 395, done);
    EXPECT_EQ(digest_of(mixed), expected);
}

TEST(hashing_stream, known_digests)
{
    hashing_stream empty;
    EXPECT_EQ(digest_of(empty),
              "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
              "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
    hashing_stream block;  // exactly one block: finalised by finish
    std::string a128(128, 'a');
    int32_t done = 0;
    block.write(a128.data(), 128, done);
    EXPECT_EQ(digest_of(block),
              "b73d1929aa615934e61a871596b3f3b33359f42b8175602e89f7e06e5f658a24"
              "3667807ed300314b95cacdd579f3e33abdfbe351909519a846d465c59582f321");
}

TEST(hashing_stream, passes_bytes_through_inner)
{
    std::vector<uint8_t> data = pattern(300);
    memory_stream source(data.data(), 300);
    hashing_stream reader(&source);
    std::vector<uint8_t> got(400);
    int32_t done = 0;
    ASSERT_TRUE(reader.read(got.data(), 400, done));
    EXPECT_EQ(done, 300);
    EXPECT_EQ(reader.tell(), 300);

    memory_stream sink;
    hashing_stream writer(&sink);
    ASSERT_TRUE(writer.write(data.data(), 300, done));
    EXPECT_EQ(sink.size(), 300);
    ASSERT_TRUE(writer.seek(10, stream::from_start));
    ASSERT_TRUE(writer.truncate());
    // Seek and truncate act on the sink only; the digest below still covers all 300 written bytes.
    EXPECT_EQ(sink.size(), 10);

    hashing_stream plain;
    plain.write(data.data(), 300, done);
    std::string expected = digest_of(plain);
    EXPECT_EQ(digest_of(reader), expected);
    EXPECT_EQ(digest_of(writer), expected);

    ASSERT_TRUE(writer.close());
    EXPECT_EQ(writer.inner(), nullptr);
    // After close the stream has no inner stream, reports position -1 and refuses reads.
    EXPECT_EQ(writer.tell(), -1);
    EXPECT_FALSE(writer.read(got.data(), 1, done));
}
