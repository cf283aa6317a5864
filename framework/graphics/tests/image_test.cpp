/*
 * Tests the image container, the colour tables and the span painters. It covers resizing and its
 * limits, copies that own or share pixels, and halving that averages in linear light. Table
 * identities and known conversions are checked, and solid, per-channel and XOR spans must blend
 * their weights in linear light.
 */
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"
#include "framework/graphics/span_painter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;

namespace {

// The low byte of each pixel holds y * 16 + x, so a pixel's origin stays readable after a resize;
// for example (2, 1) is 0xFF000012.
image make_image(int32_t w, int32_t h)
{
    image img;
    img.resize(w, h, 0u);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            img.at(x, y) = 0xFF000000u | uint32_t(y * 16 + x);
    return img;
}

}  // namespace

TEST(image, resize_keeps_overlap_and_fills_the_rest)
{
    image img = make_image(3, 2);
    // Shrinking 3 x 2 to 5 x 1 keeps row 0's three pixels and fills columns 3 and 4; stride
    // follows the new width and row_bytes is 5 pixels of 4 bytes.
    ASSERT_TRUE(img.resize(5, 1, 0xFF000000u));
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.stride, 5);
    EXPECT_EQ(img.row_bytes, 20);
    EXPECT_EQ(img.at(0, 0), 0xFF000000u);
    EXPECT_EQ(img.at(2, 0), 0xFF000002u);
    EXPECT_EQ(img.at(3, 0), 0xFF000000u);
    EXPECT_EQ(img.at(4, 0), 0xFF000000u);

    // The same size applies no fill; a zero side empties; negative and huge sizes refuse.
    ASSERT_TRUE(img.resize(5, 1, 0x12345678u));
    EXPECT_EQ(img.at(2, 0), 0xFF000002u);
    EXPECT_FALSE(img.resize(-1, 5, 0u));
    // The failed resize leaves the width at 5, so a refusal does not change the image.
    EXPECT_FALSE(img.resize(16385, 16384, 0u));
    EXPECT_EQ(img.width, 5);
    ASSERT_TRUE(img.resize(0, 5, 0u));
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
    EXPECT_EQ(img.pixels, nullptr);
}

TEST(image, copies_own_their_pixels_and_views_keep_foreign_ones)
{
    image a = make_image(2, 2);
    image b = a;
    EXPECT_NE(b.pixels, a.pixels);
    EXPECT_EQ(b.at(1, 1), a.at(1, 1));

    uint32_t foreign[4] = {1, 2, 3, 4};
    image view;
    // A view points at pixels it does not own; copying it keeps the same pointer, unlike the copy
    // of an owning image above.
    view.width = view.height = view.stride = 2;
    view.pixels = foreign;
    image copy = view;
    EXPECT_EQ(copy.pixels, foreign);
}

TEST(image, halving_drops_odd_edges_and_averages_in_linear_light)
{
    image img = make_image(5, 3);
    img.at(4, 0) = 0xFFFFFFFFu;  // column 4 and row 2 do not contribute
    img.at(0, 2) = 0xFFFFFFFFu;
    img.downsample_half(true);
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 1);
    // Pixel (1, 0) averages only dark pixels from columns 2 and 3 of rows 0 and 1; a white
    // contribution from column 4 would raise it.
    EXPECT_LT(img.at(1, 0) & 0xFF, 0x20u);

    image one;
    one.resize(1, 1, 0xFF102030u);
    one.downsample_half(true);
    // A 1 x 1 image halves to nothing because both sides round down to 0, and pixels becomes null.
    EXPECT_EQ(one.width, 0);
    EXPECT_EQ(one.pixels, nullptr);

    image column;
    column.resize(1, 4, 0xFF000000u);
    // Rows 0 and 1 halve into output row 0: black and white average to linear 0.5, which is sRGB
    // 188 (0xBC), not 128.
    column.at(0, 0) = 0xFFFFFFFFu;
    column.downsample_half(true);
    ASSERT_EQ(column.width, 1);
    ASSERT_EQ(column.height, 2);
    EXPECT_EQ(column.at(0, 0), 0xFFBCBCBCu);  // two pixels: black and white
    EXPECT_EQ(column.at(0, 1), 0xFF000000u);

    image checker;
    checker.resize(2, 2, 0xFF000000u);
    checker.at(1, 0) = checker.at(0, 1) = 0xFFFFFFFFu;
    checker.downsample_half(true);
    EXPECT_EQ(checker.at(0, 0), 0xFFBCBCBCu);

    // A flat 2 x 2 of one colour must halve to the same colour within 1 per channel, alpha
    // included, also at alpha 0x80.
    for (uint32_t colour : {0xFF123456u, 0x80FEDCBAu, 0xFF010203u}) {
        image flat;
        flat.resize(2, 2, colour);
        flat.downsample_half(true);
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int((flat.at(0, 0) >> shift) & 255), int((colour >> shift) & 255), 1) << std::hex << colour;
    }
}

TEST(colour_tables, identities_and_known_values)
{
    build_colour_tables();
    for (int c = 0; c < 256; ++c) {
        // Row 255 of the scale table is the identity and row 0 gives 0; adding 0 in the sum table
        // leaves c; the product table is symmetric.
        EXPECT_EQ(linear_scale_table[255][c], c);
        EXPECT_EQ(linear_scale_table[0][c], 0);
        EXPECT_EQ(linear_sum_table[c][0], c);
        for (int d = 0; d < 256; d += 17)
            EXPECT_EQ(linear_product_table[c][d], linear_product_table[d][c]);
    }
    // sRGB 187.5 of 255 is linear 0.5 and sRGB 128 is linear about 0.216, which is why blending 0
    // and 255 at weight 128 gives 188.
    EXPECT_NEAR(linear_to_srgb(0.5f) * 255, 187.5, 0.3);
    EXPECT_NEAR(srgb_to_linear(128 / 255.0f), 0.2159, 0.0005);
    EXPECT_EQ(blend_linear(0, 255, 128), 188);
    EXPECT_EQ(byte_clamp(-1024), 0);
    EXPECT_EQ(byte_clamp(1023), 255);

    struct { int y, cb, cr; uint8_t r, g, b; } cases[] = {
        {128, 128, 128, 128, 128, 128}, {0, 128, 255, 178, 0, 0}, {255, 0, 128, 255, 255, 28}};
    for (auto& c : cases) {
        uint8_t out[4];
        ycbcr_to_rgb(out, c.y, c.cb, c.cr);
        EXPECT_EQ(out[0], c.r);
        EXPECT_EQ(out[1], c.g);
        EXPECT_EQ(out[2], c.b);
        EXPECT_EQ(out[3], 255);
    }
    EXPECT_EQ(pack_colour(unpack_colour(0x80FF4001u)), 0x80FF4001u);
}

TEST(span_painter, solid_channel_and_xor_spans)
{
    build_colour_tables();
    image img;
    img.resize(8, 2, 0x00000000u);
    target_view view{&img};
    paint_state paint;

    paint.value = 0xFFFFFFFFu;
    dispatch_span(nullptr, {0.0f, 8.0f, 0, 0x80000000u}, view, paint, solid_span_painter);
    EXPECT_EQ(img.at(3, 0), 0xFFBCBCBCu);  // weight 128: linear 0.5, not 128

    // Coverage 0 leaves the colours and makes the pixels opaque.
    img.at(0, 1) = 0x00112233u;
    dispatch_span(nullptr, {0.0f, 1.0f, 1, 0}, view, paint, solid_span_painter);
    EXPECT_EQ(img.at(0, 1), 0xFF112233u);

    // Full coverage of an opaque colour writes the colour word itself.
    paint.value = 0xFF102030u;
    // Of the span from 2.5 to 4.5 only pixels 2 and 3 are expected to change; pixels 1 and 4 stay
    // 0.
    dispatch_span(nullptr, {2.5f, 4.5f, 1, 0xFF000000u}, view, paint, solid_span_painter);
    EXPECT_EQ(img.at(1, 1), 0u);
    EXPECT_EQ(img.at(2, 1), 0xFF102030u);
    EXPECT_EQ(img.at(3, 1), 0xFF102030u);
    EXPECT_EQ(img.at(4, 1), 0u);

    // Per channel: red fully covered, green not at all, blue half.
    paint.value = 0xFFFFFFFFu;
    img.at(5, 1) = 0xFF000000u;
    // Coverage 0x00FF0080 weights red 255, green 0 and blue 128, so white over black gives FF, 00
    // and BC.
    dispatch_span(nullptr, {5.0f, 6.0f, 1, 0x00FF0080u}, view, paint, channel_span_painter);
    EXPECT_EQ(img.at(5, 1), 0xFFFF00BCu);

    // A span past both edges is clipped; XOR twice restores the row.
    image before = img;
    // XOR flips the colour bits with 0x00FFFFFF across the clipped span and leaves alpha, so a
    // second pass restores the row.
    dispatch_span(nullptr, {-3.0f, 20.0f, 0, 0}, view, paint, xor_span_painter);
    EXPECT_EQ(img.at(0, 0), before.at(0, 0) ^ 0x00FFFFFFu);
    dispatch_span(nullptr, {-3.0f, 20.0f, 0, 0}, view, paint, xor_span_painter);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(img.at(x, 0), before.at(x, 0));
}
