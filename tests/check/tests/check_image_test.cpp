/*
 * Runs image-decode and image-halve on the graphics library's fixtures and compares the PAM files
 * they write with raw RGBA references. PNG, GIF and BMP must match byte for byte after the header,
 * JPEG must reach at least 40 dB of PSNR, and halving may differ by one per byte. A refused input
 * must fail with the reader's message and leave the output file as it was. Each test writes into
 * its own made_temp_folder folder and removes it at the end.
 */
#include "tests/check/tests/run_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The graphics library's fixtures, relative to the test's working folder.
const std::string image_data = "../../../framework/graphics/tests/data/";

// The header the commands must write for 8-bit RGBA: for a 13 by 11 image it holds "WIDTH 13" and
// "HEIGHT 11", and pixel bytes follow ENDHDR directly.
std::string pam_header(int width, int height)
{
    return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
}

}  // namespace

TEST(check_image, decode_writes_pam_files_equal_to_the_references)
{
    std::string dir = made_temp_folder("orvane-check-image-");
    std::string out = dir + "/out.pam";
    struct {
        const char* file;
        const char* reference;
        int width, height;
    } cases[] = {
        {"png_palette4_i.png", "png_palette4_i.rgba", 13, 11},
        {"gif_interlaced.gif", "gif_interlaced.rgba", 13, 11},
        {"bmp_8.bmp", "bmp_8.rgba", 13, 11},
    };
    for (const auto& c : cases) {
        check_result r = run_check("image-decode " + image_data + c.file + " \"" + out + "\"");
        EXPECT_EQ(r.exit_code, 0) << c.file;
        // Expected file is header plus reference bytes, so size, header and every pixel are
        // compared together.
        EXPECT_EQ(read_file_bytes(out), pam_header(c.width, c.height) + read_file_bytes(image_data + c.reference))
            << c.file;
    }

    // A refused file fails with the reader's message and leaves OUT as it was.
    std::string before = read_file_bytes(out);
    check_result r = run_check("image-decode " + image_data + "bad_bmp_rle.bmp \"" + out + "\" 2>&1");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("unsupported compression type for bmp: 1"), std::string::npos);
    EXPECT_NE(r.out.find("cannot decode"), std::string::npos);
    EXPECT_EQ(read_file_bytes(out), before);
    // A script file is not an image and is refused.
    EXPECT_EQ(run_check("image-decode " + image_data + "make_fixtures.py \"" + out + "\" 2>&1").exit_code, 1);
    // No arguments at all fails too.
    EXPECT_EQ(run_check("image-decode 2>&1").exit_code, 1);

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(check_image, decode_reads_jpeg_within_a_small_error)
{
    std::string dir = made_temp_folder("orvane-check-image-");
    std::string out = dir + "/out.pam";
    check_result r = run_check("image-decode " + image_data + "jpeg_420.jpg \"" + out + "\"");
    ASSERT_EQ(r.exit_code, 0);
    std::string got = read_file_bytes(out);
    std::string want = read_file_bytes(image_data + "jpeg_420.rgba");
    // "ENDHDR\n" is 7 characters, so the pixel bytes start 7 past where it is found.
    size_t end = got.find("ENDHDR\n");
    ASSERT_NE(end, std::string::npos);
    std::string body = got.substr(end + 7);
    // Equal sizes are required before the loop indexes both strings by the same i.
    ASSERT_EQ(body.size(), want.size());
    double squared = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        // Casting through uint8_t keeps bytes above 127 from turning negative.
        double d = double(uint8_t(body[i])) - double(uint8_t(want[i]));
        squared += d * d;
    }
    double mse = squared / double(want.size());
    // PSNR of 40 dB means mse at most 6.5025: mse 6.5 gives 10·log10(65025/6.5) ≈ 40.002 and
    // passes. mse 0 is tested first because it would divide by zero.
    EXPECT_TRUE(mse == 0 || 10 * std::log10(255.0 * 255.0 / mse) >= 40) << mse;

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(check_image, halve_averages_in_linear_light)
{
    std::string dir = made_temp_folder("orvane-check-image-");
    std::string out = dir + "/half.pam";
    check_result r = run_check("image-halve " + image_data + "png_halve.png \"" + out + "\"");
    ASSERT_EQ(r.exit_code, 0);
    std::string got = read_file_bytes(out);
    // The halved output must be 3 by 2.
    std::string header = pam_header(3, 2);
    // compare(0, size, header) == 0 checks that the file starts with the header.
    ASSERT_EQ(got.compare(0, header.size(), header), 0);
    std::string want = read_file_bytes(image_data + "png_halve.half.rgba");
    ASSERT_EQ(got.size() - header.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_LE(std::abs(int(uint8_t(got[header.size() + i])) - int(uint8_t(want[i]))), 1) << i;

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
