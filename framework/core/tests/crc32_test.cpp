/*
 * Checks the table-driven CRC-32 against standard check values and against a bit-at-a-time
 * reference. The reference comparison covers many lengths, start offsets and split points, because
 * chaining two crc32_update calls must equal one call over the whole range. The tables are built
 * in the first test.
 */
#include "framework/core/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tessel;

namespace {

// Bit-at-a-time reference, independent of the table code.
uint32_t reference_crc(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int b = 0; b < 8; ++b)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Builds deterministic pseudo-random bytes with a linear congruential step that keeps bits 16 to
// 23 of each state, so failures reproduce.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

}  // namespace

TEST(crc32, known_values)
{
    crc32_init_tables();
    EXPECT_EQ(crc32_update("123456789", 9, 0), 0xCBF43926u);
    EXPECT_EQ(crc32_update("", 0, 0), 0u);
    EXPECT_EQ(crc32_update("a", 1, 0), 0xE8B7BE43u);
    EXPECT_EQ(crc32_update("The quick brown fox jumps over the lazy dog", 43, 0), 0x414FA339u);
}

TEST(crc32, empty_and_null_keep_previous)
{
    EXPECT_EQ(crc32_update("x", 0, 0xDEADBEEFu), 0xDEADBEEFu);
    EXPECT_EQ(crc32_update(nullptr, 100, 0x12345678u), 0x12345678u);
}

TEST(crc32, any_split_and_alignment_matches_reference)
{
    std::vector<uint8_t> data = pattern(300);
    for (size_t length : {1u, 3u, 5u, 15u, 16u, 17u, 33u, 64u, 255u}) {
        // Offsets 0 to 7 start the data at every alignment within an 8-byte word.
        for (size_t offset = 0; offset < 8; ++offset) {
            const uint8_t* p = data.data() + offset;
            uint32_t whole = crc32_update(p, length, 0);
            ASSERT_EQ(whole, reference_crc(p, length)) << length << " at " << offset;
            // A step of 1 + length/7 samples about eight split points. For length 64 the splits
            // are 0, 10, 20 and so on up to 60, including 0, where the first call covers nothing.
            for (size_t split = 0; split <= length; split += 1 + length / 7) {
                uint32_t c = crc32_update(p, split, 0);
                ASSERT_EQ(crc32_update(p + split, length - split, c), whole)
                    << length << " split at " << split;
            }
        }
    }
}
