/*
 * Tests the PNG reader on fixture files. Every colour type, bit depth and interlaced form is
 * compared with reference decodes. Allowed chunk layouts still read. Malformed files fail and
 * leave the image empty. A header's size caps how much data is inflated.
 */
#include "framework/core/memory_stream.h"
#include "framework/graphics/image.h"
#include "framework/graphics/png_read.h"
#include "framework/graphics/tests/image_fixture.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

bool read_png(const std::string& name, image& out) { return read_fixture(png_read::read, name, out); }

}  // namespace

TEST(png_read, every_colour_type_depth_and_interlacing_equals_pillow)
{
    const char* names[] = {
        "png_grey1", "png_grey2", "png_grey4", "png_grey8", "png_grey16", "png_grey1_i", "png_grey2_i",
        "png_grey4_i", "png_grey8_i", "png_rgb8", "png_rgb16", "png_rgb8_i", "png_rgb16_i", "png_grey_alpha8",
        "png_grey_alpha16", "png_grey_alpha8_i", "png_grey_alpha16_i", "png_rgba8", "png_rgba16", "png_rgba8_i",
        "png_rgba16_i", "png_palette1", "png_palette2", "png_palette4", "png_palette8", "png_palette1_i",
        "png_palette2_i", "png_palette4_i", "png_palette8_i", "png_grey2_trns", "png_rgb8_trns",
        "png_palette4_trns", "png_ancillary", "png_tiny_i"};
    for (const char* name : names) {
        image img;
        // ASSERT stops the test at the first unreadable file, so no comparison runs on an unread
        // image.
        ASSERT_TRUE(read_png(std::string(name) + ".png", img)) << name;
        // The comparison yields an empty string when it finds no difference from the reference.
        EXPECT_EQ(compare_with_reference(img, name), "") << name;
    }
}

TEST(png_read, chunk_order_and_names)
{
    // IDAT split over two chunks, or named with a lower-case first letter, still reads.
    for (const char* name : {"png_split_idat.png", "png_lower_idat.png"}) {
        image img;
        EXPECT_TRUE(read_png(name, img)) << name;
        // Both fixtures are 4 pixels wide, so a width of 4 shows the whole header was read.
        EXPECT_EQ(img.width, 4);
    }
    image empty;
    // A zero-width image counts as a successful read yet holds no pixel buffer.
    EXPECT_TRUE(read_png("png_width0.png", empty));
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.pixels, nullptr);
}

TEST(png_read, faulty_files_fail_and_leave_the_image_empty)
{
    const char* names[] = {
        "bad_png_first_not_ihdr.png", "bad_png_rgb_depth4.png", "bad_png_crc.png", "bad_png_truncated.png",
        "bad_png_split_idat.png", "bad_png_lower_third.png", "bad_png_unknown_critical.png",
        "bad_png_trns_rgba.png", "bad_png_palette_missing.png", "bad_png_plte_after_idat.png",
        "bad_png_trns_too_long.png", "bad_png_plte_too_long.png", "bad_png_filter5.png",
        "bad_png_short_data.png", "bad_png_huge.png", "bmp_24.bmp"};
    for (const char* name : names) {
        image img;
        // The image is filled first, so the checks below show that a failed read clears it rather
        // than leaving it as it was.
        img.resize(3, 3, 0xFFFFFFFFu);
        EXPECT_FALSE(read_png(name, img)) << name;
        EXPECT_EQ(img.width, 0) << name;
        EXPECT_EQ(img.pixels, nullptr) << name;
    }
    // Four bytes read straight from a stream, bypassing the fixture loader, are too short to be a
    // PNG.
    const uint8_t garbage[4] = {1, 2, 3, 4};
    memory_stream source(garbage, 4);
    image img;
    EXPECT_FALSE(png_read::read(source, img));
}

TEST(png_read, inflation_stops_at_the_size_the_header_implies)
{
    // 8 MiB of zeros behind a 1 x 1 header: only the first row is inflated.
    image img;
    ASSERT_TRUE(read_png("png_bomb.png", img));
    ASSERT_EQ(img.width, 1);
    EXPECT_EQ(img.at(0, 0), 0xFF000000u);
}
