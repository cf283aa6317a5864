// JPEG reader: Pillow's decodes of every kind of file as references (within 40 dB
// PSNR), the transform against the textbook sum, and malformed files.
#include "framework/core/memory_stream.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"
#include "framework/graphics/jpeg_decoder.h"
#include "framework/graphics/jpeg_read.h"
#include "image_fixture.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace tessel;

namespace {

bool decode(const std::vector<uint8_t>& bytes, image& out)
{
    memory_stream source(bytes.data(), int32_t(bytes.size()));
    return jpeg_read(source, out);
}

// PSNR of the colour channels against NAME.rgba; alpha must be 255 throughout.
double psnr_against_reference(const image& img, const std::string& name)
{
    std::vector<uint8_t> ref = fixture_bytes(name + ".rgba");
    if (ref.size() != size_t(img.width) * img.height * 4)
        return -1;
    double error = 0;
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) {
            uint32_t p = img.row(y)[x];
            const uint8_t* r = &ref[(size_t(y) * img.width + x) * 4];
            if (p >> 24 != 255)
                return -1;
            int32_t got[3] = {int32_t(p >> 16 & 255), int32_t(p >> 8 & 255), int32_t(p & 255)};
            for (int32_t c = 0; c < 3; ++c)
                error += double(got[c] - r[c]) * (got[c] - r[c]);
        }
    }
    error /= double(img.width) * img.height * 3;
    return error == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / error);
}

// Index of the first marker `code` in a file (the 0xFF byte).
size_t find_marker(const std::vector<uint8_t>& bytes, uint8_t code)
{
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == code)
            return i;
    ADD_FAILURE() << "marker " << int(code) << " missing";
    return 0;
}

std::vector<uint8_t> without_segment(std::vector<uint8_t> bytes, uint8_t code)
{
    size_t at = find_marker(bytes, code);
    size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + 2 + length));
    return bytes;
}

}  // namespace

TEST(jpeg_read, matches_pillow_for_every_kind)
{
    const char* names[] = {
        "jpeg_444", "jpeg_422", "jpeg_420", "jpeg_grey",
        "jpeg_progressive", "jpeg_progressive_444", "jpeg_progressive_grey",
        "jpeg_progressive_q16",  // 16-bit quantisation tables
        "jpeg_restart",   // restart every 5 MCUs, the last interval shorter
        "jpeg_scans",     // one baseline scan per component, restarts inside
        "jpeg_grey_2x2",  // one component sampled 2 x 2: blocks in raster order
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        image img;
        ASSERT_TRUE(decode(fixture_bytes(std::string(name) + ".jpg"), img));
        EXPECT_EQ(img.width, 45);
        EXPECT_EQ(img.height, 29);
        EXPECT_GE(psnr_against_reference(img, name), 40.0);
    }
}

TEST(jpeg_read, grey_pixels_have_equal_channels)
{
    image img;
    ASSERT_TRUE(decode(fixture_bytes("jpeg_grey.jpg"), img));
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            uint32_t p = img.row(y)[x];
            ASSERT_EQ(p, 0xFF000000u | (p & 255) * 0x010101u);
        }
}

TEST(jpeg_read, transform_is_the_inverse_dct)
{
    // Random coefficients through the dequantisation prescale and the transform,
    // against the direct double sum, at 8 and 12 bits.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return int32_t(seed >> 16 & 0x7FFF) % 61 - 30;
    };
    for (int32_t shift : {0, 4}) {
        float block[64];
        double coef[64];
        for (int32_t i = 0; i < 64; ++i) {
            coef[i] = next() * (shift ? 16.0 : 1.0);
            block[(i & 7) * 8 + (i >> 3)] = float(coef[i]) * jpeg_prescale[i >> 3] * jpeg_prescale[i & 7];
        }
        block[0] += float(shift ? 2048 : 128);
        uint8_t out[64];
        idct_8x8(block, out, 8, shift);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                double sum = 0;
                for (int32_t v = 0; v < 8; ++v)
                    for (int32_t u = 0; u < 8; ++u)
                        sum += (u ? 1 : std::numbers::sqrt2 / 2) * (v ? 1 : std::numbers::sqrt2 / 2) * coef[v * 8 + u] *
                               std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                               std::cos((2 * y + 1) * v * std::numbers::pi / 16);
                double expected = std::floor((sum / 4 + (shift ? 2048 : 128)) / (1 << shift) + 0.5);
                expected = expected < 0 ? 0 : expected > 255 ? 255 : expected;
                EXPECT_NEAR(out[y * 8 + x], expected, 1) << x << "," << y;
            }
    }
}

TEST(jpeg_read, upsampling_filters)
{
    byte_plane src;
    ASSERT_TRUE(src.resize(4, 2, 0));
    const uint8_t samples[8] = {0, 100, 200, 40, 80, 80, 0, 255};
    std::memcpy(src.pixels, samples, 8);
    uint8_t row[8];
    // 2:1 across: 3:1 mixes of neighbours, the edges take the nearest sample.
    jpeg_upsample_row(src, 8, 2, 0, row, 8);
    const uint8_t across[8] = {0, 25, 75, 125, 175, 160, 80, 40};
    EXPECT_EQ(0, std::memcmp(row, across, 8));
    // 2:1 both ways: output row 1 mixes source row 0 (9/16 per nearest) and row 1.
    jpeg_upsample_row(src, 8, 4, 1, row, 8);
    EXPECT_EQ(row[1], (9 * 0 + 3 * 100 + 3 * 80 + 80 + 8) >> 4);
    EXPECT_EQ(row[2], (9 * 100 + 3 * 0 + 3 * 80 + 80 + 8) >> 4);
    EXPECT_EQ(row[0], (3 * 0 + 80 + 2) >> 2);
    // 1:2 down only: 3:1 rows.
    jpeg_upsample_row(src, 4, 4, 2, row, 4);
    EXPECT_EQ(row[3], (3 * 255 + 40 + 2) >> 2);
}

TEST(jpeg_read, colour_rows_match_the_colour_tables)
{
    build_colour_tables();
    uint8_t cb[256], cr[256], y[256];
    uint32_t row[256];
    for (int32_t luma : {0, 1, 77, 128, 200, 254, 255}) {
        for (int32_t red_diff = 0; red_diff < 256; ++red_diff) {
            for (int32_t i = 0; i < 256; ++i) {
                y[i] = uint8_t(luma);
                cb[i] = uint8_t(i);
                cr[i] = uint8_t(red_diff);
            }
            jpeg_ycbcr_row(y, cb, cr, row, 256);
            for (int32_t i = 0; i < 256; ++i) {
                uint8_t expected[4];
                ycbcr_to_rgb(expected, luma, i, red_diff);
                uint32_t pixel = 0xFF000000u | uint32_t(expected[0]) << 16 | uint32_t(expected[1]) << 8 | expected[2];
                ASSERT_EQ(row[i], pixel) << luma << " " << i << " " << red_diff;
            }
        }
    }
}

TEST(jpeg_read, file_without_eoi_still_decodes)
{
    std::vector<uint8_t> bytes = fixture_bytes("jpeg_restart.jpg");
    ASSERT_EQ(bytes[bytes.size() - 1], 0xD9);
    bytes.resize(bytes.size() - 2);
    image img;
    ASSERT_TRUE(decode(bytes, img));
    EXPECT_EQ(img.width, 45);
    // The last restart interval was never handled: its MCUs (the end of the last MCU
    // row) keep samples of 0, which is not what the full file shows there.
    image full;
    ASSERT_TRUE(decode(fixture_bytes("jpeg_restart.jpg"), full));
    EXPECT_EQ(img.row(0)[0], full.row(0)[0]);
    EXPECT_NE(img.row(28)[44], full.row(28)[44]);
}

TEST(jpeg_read, missing_quantisation_table_gives_samples_of_0)
{
    // Grey file without its DQT: every sample 0, no undefined float conversion.
    image img;
    ASSERT_TRUE(decode(without_segment(fixture_bytes("jpeg_grey.jpg"), 0xDB), img));
    EXPECT_EQ(img.row(0)[0], 0xFF000000u);
    EXPECT_EQ(img.row(28)[44], 0xFF000000u);
    ASSERT_TRUE(decode(without_segment(fixture_bytes("jpeg_progressive_grey.jpg"), 0xDB), img));
    EXPECT_EQ(img.row(10)[10], 0xFF000000u);
}

TEST(jpeg_read, unsupported_frames_are_logged)
{
    struct sof_case {
        uint8_t code;
        const char* message;
    } cases[] = {{0xC1, "unsupported sof marker: c1"}, {0xC9, "unsupported sof marker: c9"}};
    for (const sof_case& c : cases) {
        std::vector<uint8_t> bytes = fixture_bytes("jpeg_grey.jpg");
        bytes[find_marker(bytes, 0xC0) + 1] = c.code;
        log_capture log;
        image img;
        EXPECT_FALSE(decode(bytes, img));
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        EXPECT_EQ(img.width, 0);
    }
    std::vector<uint8_t> bytes = fixture_bytes("jpeg_grey.jpg");
    bytes[find_marker(bytes, 0xC0) + 11] = 0x51;  // sampling 5 x 1
    log_capture log;
    image img;
    EXPECT_FALSE(decode(bytes, img));
    EXPECT_NE(log.text().find("unsupported component sampling: 5 x 1"), std::string::npos) << log.text();
}

TEST(jpeg_read, a_frame_larger_than_the_file_can_code_is_refused_before_it_is_allocated)
{
    // The real frames are 45 x 29 or so; each file claims 4096 x 4096 in a few hundred
    // bytes, more 8 x 8 blocks than it has bits.
    struct frame_case {
        const char* file;
        uint8_t sof;
    } cases[] = {{"jpeg_grey.jpg", 0xC0}, {"jpeg_420.jpg", 0xC0}, {"jpeg_progressive_grey.jpg", 0xC2}};
    for (const frame_case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = fixture_bytes(c.file);
        image img;
        ASSERT_TRUE(decode(bytes, img));
        const size_t sof = find_marker(bytes, c.sof);
        bytes[sof + 5] = 0x10;
        bytes[sof + 6] = 0x00;
        bytes[sof + 7] = 0x10;
        bytes[sof + 8] = 0x00;
        log_capture log;
        image big;
        EXPECT_FALSE(decode(bytes, big));
        EXPECT_NE(log.text().find("image larger than its data"), std::string::npos) << log.text();
        EXPECT_EQ(big.width, 0);
    }
}

TEST(jpeg_read, malformed_headers_fail)
{
    // Each case changes one byte of the 4:2:0 file, counted from the start of a marker.
    struct edit {
        const char* what;
        uint8_t marker;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"huffman class 2", 0xC4, 4, 0x20},
        {"huffman identifier 4", 0xC4, 4, 0x04},
        {"more than 256 codes", 0xC4, 20, 0xFF},
        {"quantisation table 4", 0xDB, 4, 0x04},
        {"frame table number 4", 0xC0, 12, 0x04},
        {"no components", 0xC0, 9, 0x00},
        {"five components", 0xC0, 9, 0x05},
        {"scan table number 4", 0xDA, 6, 0x40},
        {"scan names no component", 0xDA, 5, 0x77},
        {"baseline spectral selection", 0xDA, 12, 0x01},
        {"precision 4", 0xC0, 4, 0x04},
    };
    for (const edit& e : cases) {
        SCOPED_TRACE(e.what);
        std::vector<uint8_t> bytes = fixture_bytes("jpeg_420.jpg");
        bytes[find_marker(bytes, e.marker) + e.offset] = e.value;
        image img;
        EXPECT_FALSE(decode(bytes, img));
    }
    // Three codes of length 1 (the same number of codes in all): they cannot exist.
    std::vector<uint8_t> bytes = fixture_bytes("jpeg_420.jpg");
    size_t dht = find_marker(bytes, 0xC4);
    bytes[dht + 5] = 3;
    bytes[dht + 6] = 0;
    bytes[dht + 7] -= 2;
    image img;
    EXPECT_FALSE(decode(bytes, img));
    // A second frame header (one frame per file) fails rather than resizing everything.
    bytes = fixture_bytes("jpeg_420.jpg");
    size_t sof = find_marker(bytes, 0xC0);
    size_t sof_length = 2 + (size_t(bytes[sof + 2]) << 8 | bytes[sof + 3]);
    std::vector<uint8_t> copy(bytes.begin() + long(sof), bytes.begin() + long(sof + sof_length));
    bytes.insert(bytes.begin() + long(sof), copy.begin(), copy.end());
    EXPECT_FALSE(decode(bytes, img));
    const uint8_t not_jpeg[] = {0xFF, 0xD9, 0xFF, 0xD8};
    memory_stream source(not_jpeg, 4);
    EXPECT_FALSE(jpeg_read(source, img));
}

TEST(jpeg_read, sizes_are_checked_before_allocation)
{
    // 65535 x 65535 announced by a small file: refused at the frame header.
    std::vector<uint8_t> bytes = fixture_bytes("jpeg_grey.jpg");
    size_t sof = find_marker(bytes, 0xC0);
    for (size_t i = 5; i < 9; ++i)
        bytes[sof + i] = 0xFF;
    image img;
    EXPECT_FALSE(decode(bytes, img));
    // A caller's smaller limit holds as well.
    std::vector<uint8_t> ok = fixture_bytes("jpeg_444.jpg");
    memory_stream small(ok.data(), int32_t(ok.size()));
    EXPECT_FALSE(jpeg_read(small, img, 45 * 29 - 1));
    memory_stream enough(ok.data(), int32_t(ok.size()));
    EXPECT_TRUE(jpeg_read(enough, img, 45 * 29));
}

TEST(jpeg_read, truncated_and_corrupt_data_stay_in_bounds)
{
    // Every prefix and a scatter of flipped bytes: any result, but no access outside
    // the planes (the sanitizer build watches), and a success has the frame's size.
    for (const char* name : {"jpeg_420.jpg", "jpeg_progressive.jpg", "jpeg_scans.jpg"}) {
        std::vector<uint8_t> bytes = fixture_bytes(name);
        for (size_t n = 0; n < bytes.size(); n += 7) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
            image img;
            if (decode(cut, img)) {
                EXPECT_TRUE(img.width == 45 && img.height == 29) << n;
            }
        }
        for (size_t i = 2; i < bytes.size(); i += 3) {
            std::vector<uint8_t> bad = bytes;
            bad[i] ^= uint8_t(0x5A + i);
            image img;
            decode(bad, img);
        }
    }
}

TEST(jpeg_read, fill_bytes_and_markers_inside_segments)
{
    // A fill byte 0xFF before a marker makes 0xFF the code and the real code a data
    // byte: a doubled 0xFF before SOF hides the frame.
    std::vector<uint8_t> bytes = fixture_bytes("jpeg_grey.jpg");
    bytes.insert(bytes.begin() + long(find_marker(bytes, 0xC0)), 0xFF);
    image img;
    EXPECT_FALSE(decode(bytes, img));
    // EOI inside an application segment ends the file there: no frame yet.
    bytes = fixture_bytes("jpeg_grey.jpg");
    const uint8_t app[] = {0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xD9, 0x00, 0x00};
    bytes.insert(bytes.begin() + 2, app, app + sizeof app);
    EXPECT_FALSE(decode(bytes, img));
    // Any other marker pair there only ends the segment early.
    bytes[2 + 5] = 0xEE;
    EXPECT_TRUE(decode(bytes, img));
}
