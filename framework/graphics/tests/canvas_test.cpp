/*
 * Tests canvas drawing into a 64 x 64 image that starts opaque black. It covers rectangle fills
 * with whole-pixel borders, compound paths under a fill rule, xor and custom span painters, clip
 * and quality settings, outlined and sub-pixel text, built-in and picture icons, and SVG documents
 * with clip paths, gradients and shadows. Before each test the canvas_test fixture builds the
 * colour tables, fills the target and attaches it to the canvas. Its count and clear helpers let
 * tests check pixel totals instead of single pixels. Several tests also check state the canvas
 * keeps afterwards: the rasteriser matrix, the mask, the vertices and the last paint.
 */
#include "framework/graphics/canvas.h"

#include "framework/core/memory_stream.h"
#include "framework/core/text_ref.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/tests/font_builder.h"
#include "svg_fixture.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

// Colours are 0xAARRGGBB; an alpha of 0xFF is opaque.
constexpr uint32_t black = 0xFF000000u;
constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t red = 0xFFFF0000u;
constexpr uint32_t blue = 0xFF0000FFu;

// target is declared before c, so it is destroyed after the canvas that points at it.
struct canvas_test : ::testing::Test {
    image target;
    canvas c{64, 64, rasteriser_options{}};

    void SetUp() override
    {
        // The shadow test reads linear_scale_table, so the tables are built before any drawing.
        build_colour_tables();
        uint32_t fill = black;
        target.resize(64, 64, fill);
        // The canvas holds a pointer to the fixture's image; every drawing lands in target.
        c.set_target(&target);
    }
    // Counts exact matches only, so partly blended edge pixels count as neither colour.
    int32_t count(uint32_t colour) const
    {
        int32_t n = 0;
        for (int32_t y = 0; y < target.height; ++y)
            for (int32_t x = 0; x < target.width; ++x)
                n += target.row(y)[x] == colour;
        return n;
    }
    void clear(uint32_t colour)
    {
        for (int32_t y = 0; y < target.height; ++y)
            for (int32_t x = 0; x < target.width; ++x)
                target.row(y)[x] = colour;
    }
};

TEST_F(canvas_test, rectangle_borders_are_whole_pixels_inside_the_rectangle)
{
    struct border_case {
        rect r;
        uint32_t stroke;
        float width;
        int32_t fill_pixels;
        int32_t border_pixels;
    };
    // For the 10 x 10 rectangle (100 pixels), a 2-pixel ring leaves a 6 x 6 fill: 36 red and 100 -
    // 36 = 64 blue. A width of 1.4 rounds to 1, giving an 8 x 8 fill: 64 red and 36 blue. A 4 x 4
    // rectangle with a 3-pixel ring has no inner area, so nothing is drawn. A translucent ring is
    // skipped and the fill covers all 16 pixels.
    const border_case cases[] = {
        {{10, 10, 20, 20}, blue, 2, 36, 64},   // a 6 x 6 fill inside a 2-pixel ring
        {{10, 10, 20, 20}, blue, 1.4f, 64, 36},  // rounds to 1
        {{10, 10, 20, 20}, blue, 1.5f, 36, 64},  // a half rounds up
        {{10, 10, 14, 14}, blue, 3, 0, 0},      // inner rectangle empty: nothing at all
        {{10, 10, 14, 14}, blue & 0x80FFFFFF, 3, 16, 0},  // translucent border: fill, no ring
        {{10, 10, 10, 20}, blue, 0, 0, 0},      // no width
        {{10, 10, 5, 20}, blue, 2, 0, 0},       // x1 < x0
    };
    for (const border_case& k : cases) {
        SCOPED_TRACE(k.width);
        clear(black);
        draw_style s;
        s.fill_colour = red;
        s.stroke_colour = k.stroke;
        s.stroke_width = k.width;
        c.draw_rect(k.r, s);
        EXPECT_EQ(count(red), k.fill_pixels);
        EXPECT_EQ(count(blue), k.border_pixels);
        // The black total proves that nothing else was touched, not even blended pixels.
        EXPECT_EQ(count(black), 64 * 64 - k.fill_pixels - k.border_pixels);
    }
    // The ring is at the rectangle's edge and the fill inside it.
    clear(black);
    // Aggregate order: fill colour, stroke colour, stroke width.
    draw_style s{red, blue, 2};
    c.draw_rect({10, 10, 20, 20}, s);
    EXPECT_EQ(target.at(10, 10), blue);
    EXPECT_EQ(target.at(11, 15), blue);
    EXPECT_EQ(target.at(12, 12), red);
    EXPECT_EQ(target.at(17, 17), red);
    // With a 2-pixel ring, columns 10-11 and 18-19 are border and 12-17 are fill, since x1 = 20 is
    // exclusive.
    EXPECT_EQ(target.at(18, 17), blue);
}

TEST_F(canvas_test, direct_rectangle_fill_matches_the_path_fill)
{
    draw_style s;
    // A half-transparent fill makes both paths blend with the background, so they must agree on
    // every blended value, not just on coverage.
    s.fill_colour = 0x80FF8000u;
    clear(0xFF204060u);
    c.draw_rect({5, 7, 30, 22}, s);
    image direct = target;

    clear(0xFF204060u);
    c.begin_compound_path();
    c.draw_rect({5, 7, 30, 22}, s);
    c.end_compound_path(s);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(target.at(x, y), direct.at(x, y)) << x << "," << y;
    EXPECT_NE(target.at(5, 7), 0xFF204060u);
    // x1 is exclusive: column 30 keeps the background.
    EXPECT_EQ(target.at(30, 7), 0xFF204060u);

    // The clip limits the direct fill.
    clear(black);
    // The clip keeps columns 0-9, so the fill covers columns 5-9 across rows 7-21: 5 x 15 = 75
    // pixels.
    c.set_clip({0, 0, 10, 64});
    s.fill_colour = red;
    c.draw_rect({5, 7, 30, 22}, s);
    EXPECT_EQ(count(red), 5 * 15);
}

TEST_F(canvas_test, compound_path_fills_once_with_the_rule)
{
    draw_style s;
    s.fill_colour = red;
    s.fill_rule = fill_rule_even_odd;
    c.begin_compound_path();
    EXPECT_TRUE(c.in_compound_path());
    c.draw_rect({0, 0, 20, 20}, s);
    // A rounded rectangle with radius 0 adds a plain square to the same compound path.
    c.draw_rounded_rect({10, 10, 30, 30}, 0, s, 0);
    c.end_compound_path(s);
    EXPECT_FALSE(c.in_compound_path());
    EXPECT_EQ(target.at(5, 5), red);
    EXPECT_EQ(target.at(25, 25), red);
    EXPECT_EQ(target.at(15, 15), black);  // the overlap
    // Two 20 x 20 squares give 2 x 400; their 10 x 10 overlap is unfilled under even-odd and is
    // subtracted from each: 800 - 200 = 600.
    EXPECT_EQ(count(red), 2 * 400 - 2 * 100);
}

TEST_F(canvas_test, xor_inverts_and_styled_painter_replaces_the_solid_one)
{
    clear(0xFF102030u);
    draw_style s;
    s.fill_colour = red;
    s.xor_mode = 1;
    c.draw_rect({0, 0, 8, 8}, s);
    // Xor inverts every colour channel, green and blue included even though red has none: 0x10
    // becomes 0xEF. Alpha stays 0xFF.
    EXPECT_EQ(target.at(3, 3), 0xFFEFDFCFu);
    EXPECT_EQ(target.at(9, 3), 0xFF102030u);
    // A second xor of the same area restores every pixel.
    c.draw_rect({0, 0, 8, 8}, s);
    EXPECT_EQ(count(0xFF102030u), 64 * 64);

    // A rounded rectangle's fill and stroke go through the style's painter.
    s.xor_mode = 0;
    // With xor_span_painter set, the fill and the blue stroke both invert instead of painting, so
    // no red or blue pixel appears.
    s.painter = xor_span_painter;
    s.stroke_colour = blue;
    s.stroke_width = 2;
    c.draw_rounded_rect({20, 20, 40, 40}, 4, s, 0);
    EXPECT_EQ(target.at(30, 30), 0xFFEFDFCFu);
    EXPECT_EQ(count(red) + count(blue), 0);
}

TEST_F(canvas_test, clip_and_quality)
{
    // A separate canvas with no target; only its settings are checked.
    canvas big(200, 100, rasteriser_options{});
    big.set_quality(16);
    big.set_clip({0, 0, 100, 50});
    rect r = big.get_clip();
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 100);
    EXPECT_EQ(r.y1, 50);
    // narrow_clip intersects with the current clip: (50,10,150,90) with (0,0,100,50) gives
    // (50,10,100,50).
    big.narrow_clip({50, 10, 150, 90});
    r = big.get_clip();
    EXPECT_EQ(r.x0, 50);
    EXPECT_EQ(r.y0, 10);
    EXPECT_EQ(r.x1, 100);
    EXPECT_EQ(r.y1, 50);
    // set_quality feeds oversampling to both rasterisers; set_subpixel_bgr sets the mask
    // rasteriser's bgr_order.
    big.set_quality(4);
    big.set_subpixel_bgr(true);
    EXPECT_EQ(big.main_rasteriser().options().oversampling, 4);
    EXPECT_EQ(big.mask_rasteriser().options().oversampling, 4);
    EXPECT_EQ(big.mask_rasteriser().options().bgr_order, 1);
}

TEST_F(canvas_test, text_outline_under_the_fill)
{
    // The test face's 'A' is a triangle 1200 units wide and 1400 high at 2048 per em.
    std::vector<uint8_t> bytes = test_font::standard().file();
    memory_stream source(bytes.data(), int32_t(bytes.size()));
    font_face face;
    ASSERT_TRUE(face.load(source));
    glyph_run_options options;
    options.size_x = options.size_y = 48;
    text_ref a = text_ref::from_chars("A", -1);
    // At 48 px per em, the triangle is about 1200 * 48 / 2048 = 28 px wide and 33 px high from
    // (10,10), so offset (14,8) lies inside it.
    auto centre_and_outline = [&](const text_style& style, uint8_t subpixel) {
        clear(black);
        options.subpixel = subpixel;
        c.draw_text(face, a, {10, 10}, options, style);
        return target.at(10 + 14, 10 + 8);  // well inside the triangle
    };
    // Outline only: a band along the edges, the inside untouched.
    EXPECT_EQ(centre_and_outline({0, blue, 2}, 0), black);
    EXPECT_GT(count(blue), 40);
    // Filled: the fill covers the inner half of the band.
    EXPECT_EQ(centre_and_outline({red, blue, 2}, 0), red);
    // The filled run still shows blue, but only the outer part of the band.
    int32_t outer_band = count(blue);
    EXPECT_GT(outer_band, 20);
    EXPECT_EQ(centre_and_outline({red, blue, 0}, 0), red);
    EXPECT_EQ(count(blue), 0);
    // The sub-pixel fill leaves coloured fringes that the grayscale fill cannot.
    centre_and_outline({white, 0, 0}, 1);
    int32_t fringes = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            fringes += (target.at(x, y) & 0xFF) != ((target.at(x, y) >> 16) & 0xFF);
    EXPECT_GT(fringes, 10);
}

TEST_F(canvas_test, builtin_icons)
{
    c.draw_builtin_icon(builtin_icon_check_mark, 32, {10, 20, 42, 52}, red);
    // The icon's path stays in the main rasteriser after drawing, so its first vertex can be
    // checked.
    const array<path_vertex>& v = c.main_rasteriser().vertices();
    ASSERT_GT(v.count, 0);
    EXPECT_FLOAT_EQ(v[0].x, 16);
    EXPECT_FLOAT_EQ(v[0].y, 32);
    EXPECT_GT(count(red), 20);

    clear(black);
    c.draw_icon(icon{builtin_icon_tab_close, nullptr}, 16, {0, 0, 16, 16}, red);
    EXPECT_EQ(target.at(7, 7), red);  // the cross's centre
    // The cross's black total, to show that the next two calls draw nothing.
    int32_t cross = count(black);
    c.draw_builtin_icon(builtin_icon_none, 16, {30, 30, 46, 46}, red);
    // An empty target rectangle draws nothing, even for a real icon.
    c.draw_builtin_icon(builtin_icon_check_mark, 16, empty_rect, red);
    EXPECT_EQ(count(black), cross);
}

TEST_F(canvas_test, icon_pictures_scale_to_the_height_and_turn_y_up)
{
    svg_document d;
    // A red square in the top-left quarter of a 10 x 10 picture.
    ASSERT_TRUE(parse_svg(d, R"svg(<svg width="10" height="10" viewBox="0 0 10 10">
        <rect x="0" y="0" width="5" height="5" fill="red"/></svg>)svg"));
    // The 10-unit picture scales to height 20, a factor of 2, so its 5 x 5 square becomes 10 x 10
    // = 100 pixels. The picture's own red is used, not the blue argument.
    c.draw_icon(icon{builtin_icon_none, &d}, 20, {4, 4, 24, 24}, blue);
    // y up: the picture's top is the high rows.
    EXPECT_EQ(target.at(8, 20), red);
    EXPECT_EQ(target.at(8, 8), black);
    EXPECT_EQ(count(red), 100);
    // Drawing a picture icon leaves no mask attached.
    EXPECT_EQ(c.main_rasteriser().mask(), nullptr);
}

// --- documents -------------------------------------------------------------------------

TEST_F(canvas_test, svg_without_shapes_resets_the_mask_only)
{
    svg_document d;
    ASSERT_TRUE(parse_svg(d, "<svg width='10' height='10'></svg>"));
    // The mask is given a square outline first, so the test can see that drawing the document
    // clears it.
    rasteriser& mask = c.mask_rasteriser();
    mask.begin_path();
    mask.add_rounded_rect({0, 0}, {10, 10}, {0, 0}, 0);
    ASSERT_GT(mask.edges().count, 0);
    c.attach_mask();
    c.draw_svg(d, matrix3::identity());
    c.detach_mask();
    EXPECT_EQ(mask.edges().count, 0);
    EXPECT_EQ(count(black), 64 * 64);
}

TEST_F(canvas_test, svg_stroke_only_shapes_stay_open_and_unfilled)
{
    svg_document d;
    ASSERT_TRUE(parse_svg(d, R"svg(<svg width="64" height="64">
        <path d="M10 10 L50 10 L50 50" fill="none" stroke="red" stroke-width="2"/>
        <path d="M10 54 L50 54 L50 62" fill="#0000ff" stroke="red" stroke-width="2"/></svg>)svg"));
    matrix3 before = c.main_rasteriser().matrix();
    // The translation must not stay on the main rasteriser; the loop at the end checks that its
    // matrix is restored.
    c.draw_svg(d, matrix3::translation(0.5, 0.5));
    EXPECT_EQ(target.at(30, 10), red);    // on the first side
    EXPECT_EQ(target.at(50, 30), red);    // on the second
    // (30,30) lies on the chord from (50,50) back to (10,10).
    EXPECT_EQ(target.at(30, 30), black);  // the closing chord is not stroked
    EXPECT_EQ(target.at(45, 20), black);  // nor is the inside filled
    // Filled, the same path is still stroked open: the fill, not the stroke, closes it.
    EXPECT_EQ(target.at(45, 56), blue);
    EXPECT_EQ(target.at(40, 57), blue);
    EXPECT_EQ(target.at(50, 56), red);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(c.main_rasteriser().matrix().m[i], before.m[i]);
}

TEST_F(canvas_test, svg_clip_paths_apply_to_their_shape_with_the_mask_attached)
{
    svg_document d;
    ASSERT_TRUE(parse_svg(d, R"svg(<svg width="64" height="64">
        <defs><clipPath id="c"><rect x="0" y="0" width="16" height="64"/></clipPath></defs>
        <rect x="0" y="0" width="32" height="32" fill="red" clip-path="url(#c)"/>
        <rect x="0" y="32" width="32" height="32" fill="#0000ff"/></svg>)svg"));
    // The clip path takes effect only while the mask is attached.
    c.attach_mask();
    c.draw_svg(d, matrix3::identity());
    c.detach_mask();
    // The 16-wide clip over the 32-high red square: 16 x 32 = 512.
    EXPECT_EQ(count(red), 16 * 32);
    EXPECT_EQ(count(blue), 32 * 32);  // the next shape is drawn whole

    // Without a mask the clip index is ignored.
    clear(black);
    c.draw_svg(d, matrix3::identity());
    EXPECT_EQ(count(red), 32 * 32);

    // The clip path follows the clipped shape's own transform.
    svg_document moved;
    ASSERT_TRUE(parse_svg(moved, R"svg(<svg width="64" height="64">
        <defs><clipPath id="c"><rect x="0" y="0" width="8" height="8"/></clipPath></defs>
        <rect x="0" y="0" width="32" height="32" fill="red" clip-path="url(#c)"
              transform="translate(20 20)"/></svg>)svg"));
    clear(black);
    c.attach_mask();
    c.draw_svg(moved, matrix3::identity());
    c.detach_mask();
    // The 8 x 8 clip moves with the square's translate(20 20), covering 20-27 on both axes: 64
    // pixels.
    EXPECT_EQ(count(red), 64);
    EXPECT_EQ(target.at(24, 24), red);
}

TEST_F(canvas_test, svg_gradient_fill_then_solid_stroke)
{
    svg_document d;
    ASSERT_TRUE(parse_svg(d, R"svg(<svg width="64" height="64">
        <defs><linearGradient id="g" x1="8" y1="0" x2="56" y2="0" gradientUnits="userSpaceOnUse">
            <stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#ffffff"/>
        </linearGradient></defs>
        <rect x="8" y="8" width="48" height="48" fill="url(#g)" stroke="#0000ff" stroke-width="4"/></svg>)svg"));
    c.draw_svg(d, matrix3::identity());
    // The low byte is blue. The gradient runs from black at x = 8 to white at x = 56, so x = 32,
    // halfway, should be about 127.
    uint32_t left = target.at(16, 32) & 0xFF, middle = target.at(32, 32) & 0xFF, right = target.at(48, 32) & 0xFF;
    EXPECT_LT(left, middle);
    EXPECT_LT(middle, right);
    EXPECT_NEAR(double(middle), 127, 4);
    // A 4-wide stroke centred on the edge at x = 8 covers columns 6-9.
    EXPECT_EQ(target.at(8, 32), blue);  // the stroke is painted over the fill's edge
    EXPECT_EQ(target.at(32, 8), blue);
    EXPECT_EQ(c.paint().kind, svg_paint_colour);  // the last paint drawn
    EXPECT_EQ(c.paint().value, blue);
    EXPECT_EQ(c.paint().shape, 0);
    EXPECT_EQ(c.paint().document, nullptr);
}

TEST_F(canvas_test, svg_shadow_darkens_under_the_shape)
{
    svg_document d;
    ASSERT_TRUE(parse_svg(d, R"svg(<svg width="64" height="64">
        <rect x="0" y="0" width="10" height="10" fill="red"/>
        <rect x="20" y="0" width="10" height="10" fill="red" fill-opacity="0"/></svg>)svg"));
    clear(white);
    c.draw_svg_shadow(d, matrix3::identity());
    uint32_t shade = target.at(5, 5);
    EXPECT_EQ(shade >> 24, 0xFFu);
    // Weight 79 of 255 towards black in linear light: about 82 % brightness.
    uint32_t expected = linear_scale_table[255 - 79][255];
    EXPECT_EQ(shade & 0xFF, expected);
    EXPECT_EQ((shade >> 8) & 0xFF, expected);
    EXPECT_GT(expected, 200u);
    EXPECT_LT(expected, 240u);
    // Zero fill-opacity means this rectangle casts no shadow.
    EXPECT_EQ(target.at(25, 5), white);  // a transparent paint casts no shadow
    // (15,5) lies between the two rectangles and must stay white.
    EXPECT_EQ(target.at(15, 5), white);
}

}  // namespace
}  // namespace tessel
