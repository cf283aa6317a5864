#include "framework/graphics/colour_blend_tables.h"

#include "framework/graphics/colour_tables.h"
#include "framework/graphics/solid_blend.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

// Every weight over every target byte in each channel, against the plain blend. The
// colours share bytes between channels, need more tables than are kept at once (so
// slots are taken over), and include a translucent one.
TEST(colour_blend_tables, blend_as_the_plain_short_blend)
{
    build_colour_tables();
    const uint32_t colours[] = {0xFF101010u, 0xFF2080F0u, 0x80FF00FFu, 0xFF0000FFu, 0xFFC8C8C7u, 0xFF2080F0u};
    for (uint32_t colour : colours) {
        colour_blend_tables tables;
        ASSERT_TRUE(find_colour_blend_tables(colour, 1 << 20, tables)) << std::hex << colour;
        uint32_t table_row[256], plain_row[256];
        for (uint32_t coverage = 0; coverage < 256; ++coverage) {
            uint32_t a = ((coverage + 1) * (colour >> 24)) >> 8;
            if (a == 255)
                continue;  // painted with the colour itself, without tables
            for (uint32_t d = 0; d < 256; ++d)
                table_row[d] = plain_row[d] = 0xFF000000u | d << 16 | (255 - d) << 8 | (d * 7 & 255);
            tables.blend(table_row, 256, a);
            for (int32_t x = 0; x < 256; x += 4)
                solid_blend_short(plain_row + x, 4, colour, coverage);
            for (int32_t x = 0; x < 256; ++x)
                ASSERT_EQ(table_row[x], plain_row[x]) << std::hex << colour << " coverage " << std::dec << coverage;
        }
    }
}

// A colour's tables are made only after enough pixels asked for them.
TEST(colour_blend_tables, made_once_a_colour_paints_many_pixels)
{
    build_colour_tables();
    uint32_t colour = 0xFF3A5B7Cu;
    colour_blend_tables tables;
    EXPECT_FALSE(find_colour_blend_tables(colour, 100, tables));
    int32_t calls = 1;
    while (!find_colour_blend_tables(colour, 100, tables) && calls < 10000)
        ++calls;
    EXPECT_GT(calls, 10);
    EXPECT_LT(calls, 10000);
    EXPECT_TRUE(find_colour_blend_tables(colour, 1, tables));
}

}  // namespace
}  // namespace tessel
