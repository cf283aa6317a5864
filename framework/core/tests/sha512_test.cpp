/*
 * Checks the SHA-512 hasher against known digests and its incremental rules. An update whose bytes
 * end in a partial 128-byte block, including zero bytes, finalises the hash, while whole blocks
 * leave it open until finish or a later short call. Bad arguments and updates after finalising are
 * refused. The hex helper turns the 64-byte digest into lowercase hex for comparison.
 */
#include "framework/core/sha512.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessel;

namespace {

// Writes each digest byte as two hex digits, high nibble first, so 0x3a gives "3a".
std::string hex(const sha512& h)
{
    uint8_t d[sha512::digest_size];
    h.digest(d);
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Digest of zero bytes, used by both forms of the empty test.
const char* const empty_digest =
    "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
    "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e";

}  // namespace

TEST(sha512, empty_message)
{
    sha512 h;
    h.finish();
    EXPECT_EQ(hex(h), empty_digest);

    sha512 h2;
    EXPECT_TRUE(h2.update(nullptr, 0));  // a zero-length last call finalises too
    EXPECT_TRUE(h2.finished());
    EXPECT_EQ(hex(h2), empty_digest);
}

TEST(sha512, standard_vectors)
{
    struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        // 112 bytes: the padding needs a second block.
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
         "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    for (const auto& c : cases) {
        sha512 h;
        // The whole message goes in one update; its length ends in a partial block, so this call
        // also finalises.
        ASSERT_TRUE(h.update(c.message.data(), int32_t(c.message.size())));
        EXPECT_TRUE(h.finished());
        EXPECT_EQ(hex(h), c.digest) << c.message;
    }
}

TEST(sha512, whole_blocks_wait_for_finish)
{
    std::vector<uint8_t> data(129, 'a');
    sha512 exact;
    // 128 bytes form exactly one whole block, so the hasher stays open until finish is called.
    ASSERT_TRUE(exact.update(data.data(), 128));
    EXPECT_FALSE(exact.finished());
    exact.finish();
    EXPECT_EQ(hex(exact),
              "b73d1929aa615934e61a871596b3f3b33359f42b8175602e89f7e06e5f658a24"
              "3667807ed300314b95cacdd579f3e33abdfbe351909519a846d465c59582f321");

    sha512 longer;
    // 129 bytes leave one byte over, which makes this call the last.
    ASSERT_TRUE(longer.update(data.data(), 129));
    EXPECT_TRUE(longer.finished());

    // Blocks fed one call at a time give the digest of one call.
    std::vector<uint8_t> big(1000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    sha512 one, pieces;
    one.update(big.data(), 1000);
    // Seven 128-byte calls keep the hash open; the 104-byte remainder, 1000 - 896, closes it.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(pieces.update(big.data() + 128 * i, 128));
    pieces.update(big.data() + 896, 104);
    EXPECT_EQ(hex(one), hex(pieces));
}

TEST(sha512, refuses_bad_input)
{
    sha512 h;
    // A negative length and a null pointer with a non-zero length are both refused without
    // finalising.
    EXPECT_FALSE(h.update("x", -1));
    EXPECT_FALSE(h.update(nullptr, 5));
    EXPECT_FALSE(h.finished());
    ASSERT_TRUE(h.update("x", 1));
    EXPECT_FALSE(h.update("y", 1));  // finalised: the digest stays as it is
}
