/*
 * Tests the BMP reader against fixture files. Readable palette and true-colour files must match
 * their reference images. Pixel checks cover palette indexes past the used colours, pixels with no
 * data behind them, and a zero-width picture. Unsupported or damaged files must fail and log
 * exactly the expected line, or nothing. Every read goes through read_bmp, which hands bmp_read to
 * read_fixture.
 */
#include "framework/core/logger.h"
#include "framework/graphics/bmp_read.h"
#include "framework/graphics/image.h"
#include "framework/graphics/tests/image_fixture.h"
#include "framework/graphics/tests/log_capture.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// Binds bmp_read into read_fixture, so each test names only the fixture file and gets back the
// reader's success flag.
bool read_bmp(const std::string& name, image& out) { return read_fixture(bmp_read, name, out); }

}  // namespace

TEST(bmp_read, palette_and_true_colour_files_equal_pillow)
{
    // Includes an image size of 0 in the header, a longer header with a gap before the
    // pixel data, and 32-bit pixels whose fourth byte is 0 everywhere (opaque).
    for (const char* name : {"bmp_24", "bmp_8", "bmp_8_grey", "bmp_24_3x2", "bmp_24_size0", "bmp_24_gap",
                             "bmp_32_no_alpha", "bmp_32_alpha"}) {
        image img;
        // ASSERT ends the loop at the first unreadable file, so no comparison runs on a
        // half-filled image; the streamed name shows which fixture failed.
        ASSERT_TRUE(read_bmp(std::string(name) + ".bmp", img)) << name;
        // compare_with_reference returns an empty string on a match and a description otherwise,
        // so a failure prints the difference.
        EXPECT_EQ(compare_with_reference(img, name), "") << name;
    }
}

TEST(bmp_read, indexes_past_the_colours_used_have_no_colour)
{
    image img;
    ASSERT_TRUE(read_bmp("bmp_8_two_colours.bmp", img));
    ASSERT_EQ(img.width, 4);
    EXPECT_EQ(img.at(0, 0), 0xFF302010u);
    EXPECT_EQ(img.at(1, 0), 0xFF605040u);
    // Indexes 2 and 3 lie past the file's two palette colours, so they read as 0: zero alpha and
    // zero colour.
    EXPECT_EQ(img.at(2, 0), 0u);
    EXPECT_EQ(img.at(3, 0), 0u);
}

TEST(bmp_read, pixels_past_the_data_keep_the_fill)
{
    image img;
    ASSERT_TRUE(read_bmp("bmp_8_unpadded.bmp", img));
    ASSERT_EQ(img.width, 3);
    EXPECT_EQ(img.at(0, 1), 0xFF000000u);
    EXPECT_EQ(img.at(1, 0), 0xFF000000u);
    // Column 2 has no pixel data behind it, so it keeps the value the image was filled with, 0.
    EXPECT_EQ(img.at(2, 0), 0u);
}

TEST(bmp_read, a_picture_without_columns_is_empty)
{
    image img;
    // Pre-sizing to 2 x 2 shows that a successful read of a zero-width file replaces earlier
    // content rather than keeping it.
    img.resize(2, 2, 0u);
    ASSERT_TRUE(read_bmp("bmp_no_columns.bmp", img));
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
}

TEST(bmp_read, unsupported_and_faulty_files_fail)
{
    // Each case pairs a fixture with its exact log line; an empty message means the failure must
    // log nothing.
    struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"bad_bmp_4bit.bmp", "unsupported bits per pixel for bmp: 4"},
        {"bad_bmp_16bit.bmp", "unsupported bits per pixel for bmp: 16"},
        {"bad_bmp_1bit.bmp", "unsupported bits per pixel for bmp: 1"},
        {"bad_bmp_rle.bmp", "unsupported compression type for bmp: 1"},
        {"bad_bmp_top_down.bmp", ""},
        {"bad_bmp_many_colours.bmp", ""},
        {"bad_bmp_truncated.bmp", ""},
        {"bad_bmp_huge.bmp", ""},
        {"bad_bmp_image_size_short.bmp", ""},
        {"png_rgb8.png", ""},
    };
    for (const auto& c : cases) {
        log_capture log;
        image img;
        EXPECT_FALSE(read_bmp(c.name, img)) << c.name;
        // A logged line ends in a newline, so one is appended only when a message is expected.
        EXPECT_EQ(log.text(), c.message[0] ? std::string(c.message) + "\n" : "") << c.name;
    }
    // A failed read into a fresh image must leave it zero-width, not partly filled.
    image kept;
    EXPECT_FALSE(read_bmp("bad_bmp_top_down.bmp", kept));
    EXPECT_EQ(kept.width, 0);
}
