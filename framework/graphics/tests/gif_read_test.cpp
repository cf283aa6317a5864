/*
 * Tests the GIF reader against fixtures. Whole pictures are compared with decoded references. A
 * frame is placed inside a larger screen, with the background elsewhere. Indexes fall back to
 * greys when there is no global table, and only the first image is read. An overhanging frame is
 * clipped, and faulty files must fail without changing the destination image.
 */
#include "framework/graphics/gif_read.h"
#include "framework/graphics/image.h"
#include "framework/graphics/tests/image_fixture.h"
#include "framework/graphics/tests/log_capture.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

bool read_gif(const std::string& name, image& out) { return read_fixture(gif_read, name, out); }

uint32_t table_colour(const std::vector<uint8_t>& table, int index)
{
    // Packs entry `index` of a flat RGB table, three bytes per entry, into an opaque ARGB word;
    // for example bytes 10, 20, 30 give 0xFF0A141E.
    return 0xFF000000u | uint32_t(table[3 * index]) << 16 | uint32_t(table[3 * index + 1]) << 8 | table[3 * index + 2];
}

}  // namespace

TEST(gif_read, plain_interlaced_and_long_code_streams_equal_pillow)
{
    for (const char* name : {"gif_plain", "gif_interlaced", "gif_16", "gif_big"}) {
        image img;
        ASSERT_TRUE(read_gif(std::string(name) + ".gif", img)) << name;
        EXPECT_EQ(compare_with_reference(img, name), "") << name;
    }
}

TEST(gif_read, frame_in_the_screen_and_the_first_image_only)
{
    std::vector<uint8_t> table = fixture_bytes("gif_table.bin");
    // 48 bytes are 16 RGB entries, so every index used below must be under 16.
    ASSERT_EQ(table.size(), 48u);

    // A 3 x 2 frame at (2, 1) of a 6 x 4 screen: the background colour elsewhere.
    image img;
    ASSERT_TRUE(read_gif("gif_partial.gif", img));
    ASSERT_EQ(img.width, 6);
    ASSERT_EQ(img.height, 4);
    std::vector<uint8_t> part = fixture_bytes("gif_partial.idx");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Inside the frame the index is read row by row from the frame's corner at (2, 1);
            // everywhere else table entry 5 is expected.
            int index = inside ? part[(y - 1) * 3 + (x - 2)] : 5;
            EXPECT_EQ(img.at(x, y), table_colour(table, index)) << x << "," << y;
        }

    // Without a global table the indexes show as greys.
    ASSERT_TRUE(read_gif("gif_no_table.gif", img));
    EXPECT_EQ(img.at(0, 0), 0xFF000000u);
    // Each index n is expected as the grey 0xFFnnnnnn, so index 2 shows as 0x020202 and index 15
    // as 0x0F0F0F.
    EXPECT_EQ(img.at(2, 0), 0xFF020202u);
    EXPECT_EQ(img.at(2, 1), 0xFF0F0F0Fu);

    // The first image's local table is ignored (with a message); the second image is skipped.
    {
        log_capture log;
        ASSERT_TRUE(read_gif("gif_two_images.gif", img));
        EXPECT_EQ(log.text(), "local color map not supported!\n");
    }
    std::vector<uint8_t> first = fixture_bytes("gif_two_images.idx");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(img.at(i % 2, i / 2), table_colour(table, first[i]));

    // A frame reaching past the screen is clipped to it.
    ASSERT_TRUE(read_gif("gif_overhang.gif", img));
    ASSERT_EQ(img.width, 4);
    EXPECT_EQ(img.at(2, 2), table_colour(table, 0));
    EXPECT_EQ(img.at(3, 3), table_colour(table, 5));
    EXPECT_EQ(img.at(1, 1), table_colour(table, 0));
}

TEST(gif_read, faulty_files_fail_and_leave_the_image_alone)
{
    const char* names[] = {"bad_gif_88a.gif", "bad_gif_signature_only.gif", "bad_gif_no_end_code.gif",
                           "bad_gif_no_terminator.gif", "bad_gif_too_many.gif", "bad_gif_no_trailer.gif",
                           "png_rgb8.png"};
    for (const char* name : names) {
        image img;
        // A known 2 x 1 fill shows whether a failed read touched the image; the PNG file checks
        // that a foreign signature is refused too.
        img.resize(2, 1, 0x12345678u);
        EXPECT_FALSE(read_gif(name, img)) << name;
        EXPECT_EQ(img.width, 2) << name;
        EXPECT_EQ(img.at(1, 0), 0x12345678u) << name;
    }
    log_capture log;
    image img;
    EXPECT_FALSE(read_gif("bad_gif_descriptor.gif", img));
    EXPECT_EQ(log.text(), "invalid descriptor found: 55\n\n");
}
