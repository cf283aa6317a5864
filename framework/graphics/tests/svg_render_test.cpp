// Test pictures drawn through the canvas and compared with the renders of an
// independent SVG renderer stored beside them (data/svg/render, made by
// make_svg_references.sh). Anti-aliasing may differ at edges; a wrong shape, place
// or colour shows as many pixels that differ a lot.
#include "framework/graphics/canvas.h"

#include "framework/core/memory_stream.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"
#include "framework/graphics/png_read.h"
#include "framework/graphics/svg_document.h"
#include "framework/graphics/tests/image_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessel {
namespace {

constexpr int32_t side = 128;

struct difference {
    double mean = 0;         // mean absolute difference per colour channel
    double over_16 = 0;      // fraction of pixels with a channel more than 16 apart
    double over_48 = 0;      // ... more than 48 apart
};

difference compare(const image& a, const image& b)
{
    difference d;
    int64_t sum = 0, n16 = 0, n48 = 0;
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            uint32_t p = a.row(y)[x], q = b.row(y)[x];
            int32_t worst = 0;
            for (int32_t shift = 0; shift < 24; shift += 8) {
                int32_t delta = std::abs(int32_t((p >> shift) & 255) - int32_t((q >> shift) & 255));
                sum += delta;
                worst = std::max(worst, delta);
            }
            n16 += worst > 16;
            n48 += worst > 48;
        }
    }
    double pixels = double(a.width) * a.height;
    d.mean = double(sum) / (3 * pixels);
    d.over_16 = double(n16) / pixels;
    d.over_48 = double(n48) / pixels;
    return d;
}

// Draws the picture's view box over side x side pixels of white, as svg-render does.
bool render(const std::string& name, image& out)
{
    std::vector<uint8_t> text = fixture_bytes(name);
    svg_document document;
    memory_stream source(text.data(), int32_t(text.size()));
    if (text.empty() || !document.parse(source, string(name.c_str())))
        return false;
    uint32_t white = 0xFFFFFFFFu;
    out.resize(side, side, white);
    image view = bottom_up_view(out);
    canvas c(side, side, rasteriser_options{});
    c.set_target(&view);
    c.attach_mask();
    c.draw_svg(document, svg_view_box_matrix(document, side, side));
    c.detach_mask();
    return true;
}

TEST(svg_render, pictures_match_the_reference_renders)
{
    build_colour_tables();
    const char* pictures[] = {"path_absolute", "path_relative", "shapes",  "transforms", "gradients",
                              "opacity",       "clip",          "fill_rules", "strokes"};
    for (const char* picture : pictures) {
        SCOPED_TRACE(picture);
        std::string base = std::string("svg/render/") + picture;
        image ours, reference;
        ASSERT_TRUE(render(base + ".svg", ours));
        ASSERT_TRUE(read_fixture(png_read::read, base + ".png", reference));
        ASSERT_EQ(reference.width, side);
        ASSERT_EQ(reference.height, side);
        difference d = compare(ours, reference);
        EXPECT_LT(d.mean, 2.5);
        EXPECT_LT(d.over_16, 0.03);
        EXPECT_LT(d.over_48, 0.0075);
        std::printf("%-14s mean %.3f, over 16: %.2f %%, over 48: %.2f %%\n", picture, d.mean, d.over_16 * 100,
                    d.over_48 * 100);
    }
}

TEST(svg_render, the_comparison_sees_a_wrong_picture)
{
    // The same renders paired wrongly, and one picture with a shape moved by two
    // pixels, fail the thresholds that honest renders pass.
    build_colour_tables();
    image shapes, reference;
    ASSERT_TRUE(render("svg/render/shapes.svg", shapes));
    ASSERT_TRUE(read_fixture(png_read::read, "svg/render/path_absolute.png", reference));
    difference d = compare(shapes, reference);
    EXPECT_GT(d.over_48, 0.0075);

    ASSERT_TRUE(read_fixture(png_read::read, "svg/render/shapes.png", reference));
    image moved = shapes;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = side - 1; x >= 2; --x)
            moved.row(y)[x] = moved.row(y)[x - 2];
    d = compare(moved, reference);
    EXPECT_GT(d.over_16, 0.03);
}

}  // namespace
}  // namespace tessel
