/*
 * Checks float-to-half encoding through rounding, underflow, overflow to infinity and NaN, and
 * half-to-float decoding with subnormals and signed zero. It also checks an exact round trip of
 * every normal half.
 */
#include "framework/core/half.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tessel;

TEST(half, encode)
{
    struct {
        float value;
        uint16_t bits;
    } cases[] = {
        {1.0f, 0x3c00},      {-2.0f, 0xc000},    {65504.0f, 0x7bff}, {65520.0f, 0x7c00},
        {2047.9f, 0x6800},  // rounding carries into the exponent
        {1e-5f, 0x0000},     {-1e-5f, 0x8000},   {0.0f, 0x0000},     {-0.0f, 0x0000},
        {6.103515625e-05f, 0x0400},  {0.5f, 0x3800}, {0.333333f, 0x3555},
        {INFINITY, 0x7c00},  {-INFINITY, 0xfc00}, {-70000.0f, 0xfc00},
        {NAN, 0x7fff},
    };
    // 65520 lies halfway between 65504, the largest half, and 65536, and rounds up to infinity.
    // 1e-5 lies below the smallest normal half, 6.103515625e-05, and is expected to become zero,
    // with its sign kept for -1e-5.
    for (const auto& c : cases)
        EXPECT_EQ(float_to_half(c.value), c.bits) << c.value;
}

TEST(half, decode)
{
    EXPECT_EQ(half_to_float(0x3c00), 1.0f);
    EXPECT_EQ(half_to_float(0xc000), -2.0f);
    EXPECT_EQ(half_to_float(0x7bff), 65504.0f);
    EXPECT_EQ(half_to_float(0x0001), std::ldexp(1.0f, -24));  // subnormals are decoded
    EXPECT_EQ(half_to_float(0x8000), 0.0f);
    EXPECT_TRUE(std::signbit(half_to_float(0x8000)));
    EXPECT_EQ(half_to_float(0xfc00), -INFINITY);
    EXPECT_EQ(half_to_float(0x7c00), INFINITY);

    float nan = half_to_float(0x7c01);
    uint32_t bits;
    std::memcpy(&bits, &nan, 4);
    // A NaN with payload 1 decodes to the single quiet NaN pattern, so its payload is not carried
    // over.
    EXPECT_EQ(bits, 0x7fc00000u);
    EXPECT_TRUE(std::isnan(half_to_float(0xfe00)));
}

TEST(half, every_normal_half_survives_a_round_trip)
{
    for (uint32_t h = 0; h < 0x10000; ++h) {
        int e = (h >> 10) & 0x1f;
        // Exponent 0 holds zeros and subnormals, and 31 holds infinities and NaNs; only the other
        // codes must come back bit for bit.
        if (e == 0 || e == 31 || h == 0x8000)
            continue;
        ASSERT_EQ(float_to_half(half_to_float(uint16_t(h))), h) << std::hex << h;
    }
}
