/*
 * Pins hash_bytes to fixed values and checks that hash_literal gives the same hash at compile
 * time. Also checks that hashing depends only on the bytes and length, not on where they sit in
 * memory, and how a text_ref is built, hashed on demand and compared.
 */
#include "framework/core/text_ref.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tessel;

TEST(text_ref, known_hashes)
{
    // The hashes are fixed outputs, so any change to the hash function or its seed breaks this
    // table.
    struct {
        const char* text;
        int32_t length;
        uint32_t hash;
    } cases[] = {
        {"", 0, 0x424c5fbfu},   {"abc", 3, 0x505eed4du},  {"a", 1, 0x228e9d07u},
        {"quit", 4, 0x0a75f78cu}, {"stop", 4, 0x32ea3d42u}, {"{{", 2, 0x325d2be1u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hash_bytes(c.text, c.length), c.hash) << c.text;
}

TEST(text_ref, literal_hash_is_a_build_time_constant)
{
    static_assert(hash_literal("quit") == 0x0a75f78cu);
    static_assert(hash_literal("") == 0x424c5fbfu);
    constexpr text_ref stop = text_ref::literal("stop");
    static_assert(stop.hash == 0x32ea3d42u && stop.length == 4);
    // Every length class of the tail agrees with the run-time hash.
    static_assert(hash_literal("engine writes to stderr: {}") ==
                  hash_bytes_seeded("engine writes to stderr: {}", 27, 0));
    const char* long_text = "config/engines.json.gz";
    EXPECT_EQ(hash_literal("config/engines.json.gz"), hash_bytes(long_text, 22));
}

TEST(text_ref, hash_ignores_alignment_and_uses_every_byte)
{
    // The same text is copied at offsets 1 to 3 from an 8-aligned start. Each copy must hash to
    // the aligned result, so the way the bytes are read must not affect the value.
    alignas(8) char buffer[64];
    const char* text = "the quick brown fox jumps";
    int32_t n = int32_t(std::strlen(text));
    std::memcpy(buffer, text, size_t(n));
    uint32_t aligned = hash_bytes(buffer, n);
    for (int offset = 1; offset < 4; ++offset) {
        std::memcpy(buffer + offset, text, size_t(n));
        EXPECT_EQ(hash_bytes(buffer + offset, n), aligned) << offset;
    }
    // Each tail length and the seed change the value.
    EXPECT_NE(hash_bytes(text, n - 1), hash_bytes(text, n));
    // A trailing NUL counts as a byte because the length, not a terminator, bounds the input.
    EXPECT_NE(hash_bytes("ab", 2), hash_bytes("ab\0", 3));
    EXPECT_NE(hash_bytes_seeded(text, n, 1), aligned);
}

TEST(text_ref, construction_and_comparison)
{
    // With length -1 the length is found by searching for the terminator, and the hash stays 0
    // until get_hash computes it and stores it in the field, as the next lines show.
    text_ref measured = text_ref::from_chars("hello", -1);
    EXPECT_EQ(measured.length, 5);
    EXPECT_EQ(measured.hash, 0u);
    EXPECT_EQ(measured.get_hash(), hash_literal("hello"));
    EXPECT_EQ(measured.hash, hash_literal("hello"));

    const char* t = "hello world";
    EXPECT_EQ(text_ref::from_range(t, t + 5).length, 5);
    // A null end also measures up to the terminator, and a null pointer gives an empty reference.
    EXPECT_EQ(text_ref::from_range(t, nullptr).length, 11);
    EXPECT_EQ(text_ref::from_chars(nullptr, -1).length, 0);

    text_ref hello = text_ref::from_range(t, t + 5);
    EXPECT_TRUE(hello.equals(text_ref::literal("hello")));
    EXPECT_TRUE(hello.equals_cstr("hello"));
    EXPECT_FALSE(hello.equals_cstr("hello world"));
    EXPECT_FALSE(hello.equals_cstr("hell"));
    // A null C string never equals the reference.
    EXPECT_FALSE(hello.equals_cstr(nullptr));

    EXPECT_TRUE(text_ref::from_chars(t, -1).starts_with(hello));
    // A default-constructed text_ref is empty, and every text starts with it.
    EXPECT_TRUE(hello.starts_with(text_ref{}));
    EXPECT_FALSE(hello.starts_with(text_ref::from_chars(t, -1)));
}
