#include "framework/graphics/svg_paint.h"

#include "framework/graphics/image.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

// A ramp whose entry i is opaque grey i, so a painted pixel shows the ramp index.
struct grey_ramp {
    uint32_t colours[256];
    grey_ramp()
    {
        for (uint32_t i = 0; i < 256; ++i)
            colours[i] = 0xFF000000u | i << 16 | i << 8 | i;
    }
};

TEST(svg_paint, blend_in_stored_bytes)
{
    EXPECT_EQ(blend_stored(0x00000000u, 0xFFFFFFFFu, 255), 0xFFFFFFFFu);
    EXPECT_EQ(blend_stored(0x10203040u, 0xFFFFFFFFu, 0), 0x10203040u);
    // Half way between black and white is 128 here, not the linear-light 188.
    EXPECT_EQ(blend_stored(0xFF000000u, 0xFFFFFFFFu, 128) & 0xFF, 128u);
}

TEST(svg_paint, solid_span)
{
    image target;
    uint32_t fill = 0x80102030u;
    target.resize(8, 1, fill);
    target_view view{&target};
    paint_state paint;
    paint.value = 0xFF405060u;
    paint.coverage = 255;
    svg_solid_span(view, paint, 2, 4, 0);
    EXPECT_EQ(target.at(2, 0), 0xFF405060u);  // the word itself, alpha included
    EXPECT_EQ(target.at(4, 0), fill);
    paint.coverage = 0;
    paint.value = 0x00FFFFFFu;  // transparent: nothing at all
    svg_solid_span(view, paint, 0, 8, 0);
    EXPECT_EQ(target.at(0, 0), fill);
}

TEST(svg_paint, linear_gradient)
{
    grey_ramp ramp;
    image target;
    uint32_t black = 0xFF000000u;
    target.resize(120, 2, black);
    target_view view{&target};
    gradient_paint g;
    g.kind = 1;
    g.c0 = 10;
    g.c2 = 60;  // (10, 0) -> (60, 0), scaled by 2 in x: device 20 -> 120
    g.to_device = matrix3::scaling(2, 1);
    g.ramp = ramp.colours;
    gradient_span(view, g, 255, 0, 120, 1);
    EXPECT_EQ(target.at(0, 1) & 0xFF, 0u);     // before the start: pads
    EXPECT_EQ(target.at(70, 1) & 0xFF, 127u);  // half way: truncate(0.5 x 255)
    EXPECT_EQ(target.at(119, 1) & 0xFF, 252u);

    // Coinciding points: no division by zero; every pixel takes the first entry.
    g.c2 = 10;
    g.to_device = matrix3::identity();
    EXPECT_EQ(gradient_position(g, 10.5, 0), 0);
    EXPECT_EQ(gradient_position(g, 300, 7), 0);

    // Bounding-box units paint nothing; the shape's opacity weights the blend.
    g.units = 1;
    image before = target;
    gradient_span(view, g, 255, 0, 120, 1);
    EXPECT_EQ(target.at(70, 1), before.at(70, 1));
}

TEST(svg_paint, radial_gradient)
{
    grey_ramp ramp;
    gradient_paint g;
    g.kind = 2;
    g.c0 = g.c2 = 50;
    g.c1 = g.c3 = 40;
    g.r = 20;
    g.ramp = ramp.colours;
    // Focus on the centre: t = distance / r; twice the radius takes the last entry.
    EXPECT_DOUBLE_EQ(gradient_position(g, 60, 40), 0.5);
    EXPECT_DOUBLE_EQ(gradient_position(g, 50, 80), 1);
    // Under a matrix the pixel is mapped back into gradient space first.
    g.to_device = matrix3::translation(100, 0);
    EXPECT_DOUBLE_EQ(gradient_position(g, 160, 40), 0.5);

    // With the focus moved: 0 at the focus, 1 on the circle, half way along a ray.
    g.to_device = matrix3::identity();
    g.c2 = 60;
    EXPECT_EQ(gradient_position(g, 60, 40), 0);
    EXPECT_NEAR(gradient_position(g, 30, 40), 1, 1e-12);
    EXPECT_NEAR(gradient_position(g, 45, 40), 0.5, 1e-12);
    EXPECT_NEAR(gradient_position(g, 65, 40), 0.5, 1e-12);

    image target;
    uint32_t black = 0xFF000000u;
    target.resize(100, 50, black);
    target_view view{&target};
    g.c2 = 50;
    g.opacity = 0.5;
    gradient_span(view, g, 255, 0, 100, 40);
    // At the centre the ramp gives black; at the circle white at half weight.
    EXPECT_EQ(target.at(50, 40) & 0xFF, 0u);
    EXPECT_EQ(target.at(90, 40) & 0xFF, 128u);
}

}  // namespace
}  // namespace tessel
