#include "framework/graphics/rasteriser.h"

#include "framework/graphics/image.h"
#include "framework/graphics/svg_document.h"
#include "framework/graphics/svg_paint.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

// Appends one command with its operands to the document and gives its index.
int32_t add_command(svg_document& d, int32_t kind, int32_t flags, std::initializer_list<double> points,
                    std::initializer_list<double> scalars)
{
    svg_command c{kind, flags, d.points.count, 0, d.scalars.count, 0};
    for (auto it = points.begin(); it != points.end(); it += 2)
        d.points.push({it[0], it[1]});
    for (double s : scalars)
        d.scalars.push(s);
    c.end_point = d.points.count;
    c.end_scalar = d.scalars.count;
    return d.commands.push(c);
}

svg_shape shape_of(int32_t first, int32_t end)
{
    svg_shape s;
    s.first_command = first;
    s.end_command = end;
    return s;
}

TEST(rasteriser_svg, commands_replay_into_the_path)
{
    svg_document d;
    int32_t first = add_command(d, svg_move, 0, {10, 10}, {});
    add_command(d, svg_line, 1, {20, 0}, {});              // relative: to (30, 10)
    add_command(d, svg_vertical, 0, {}, {30});              // to (30, 30)
    add_command(d, svg_arc, 0, {10, 10, 10, 30}, {90, 0, 1});  // half circle back to (10, 30)
    add_command(d, svg_polygon, 0, {}, {});                 // empty: no close
    int32_t end = add_command(d, svg_line, 0, {}, {}) + 1;  // no operand: skipped
    rasteriser r(100, 100, rasteriser_options{});
    r.begin_path();
    r.add_svg_path(d, shape_of(first, end));
    EXPECT_TRUE(r.subpath_open());
    EXPECT_NEAR(r.current_point().x, 10, 1e-9);
    EXPECT_NEAR(r.current_point().y, 30, 1e-9);
    const double* box = r.bounding_box();
    EXPECT_NEAR(box[3], 40, 0.01);  // the arc's top: centre (20, 30), radius 10

    // Basic shapes: a rectangle and a circle; a command range beyond the list is cut to it.
    svg_document shapes;
    int32_t rect = add_command(shapes, svg_rect, 0, {10, 10, 40, 20, 0, 0}, {});
    add_command(shapes, svg_circle, 0, {70, 70}, {5});
    r.begin_path();
    r.add_svg_path(shapes, shape_of(rect, rect + 2));
    EXPECT_EQ(r.bounding_box()[0], 10);
    EXPECT_NEAR(r.bounding_box()[3], 75, 1e-9);
    int32_t vertices = r.vertices().count;
    r.begin_path();
    r.add_svg_path(shapes, shape_of(-5, 99));
    EXPECT_EQ(r.vertices().count, vertices);
}

TEST(rasteriser_svg, paints_fill_with_gradients_and_colours)
{
    svg_document d;
    svg_gradient g;
    g.kind = 1;
    g.c0 = 0;
    g.c2 = 100;  // along x over 100 user units
    d.gradients.push(g);
    svg_ramp ramp;
    for (uint32_t i = 0; i < 256; ++i)
        ramp.colours[i] = 0xFF000000u | i << 16 | i << 8 | i;
    d.ramps.push(ramp);
    svg_shape s = shape_of(add_command(d, svg_rect, 0, {0, 0, 100, 10, 0, 0}, {}), 1);
    s.matrix = matrix3::translation(5, 0).transposed();  // the document's column-vector form
    d.shapes.push(s);

    image target;
    uint32_t black = 0xFF000000u;
    target.resize(300, 40, black);
    target_view view{&target};
    matrix3 device = matrix3::scaling(2, 2);
    paint_state paint;
    paint.document = &d;
    paint.matrix = &device;
    paint.shape = 0;
    paint.kind = svg_paint_gradient;
    paint.value = 0;
    rasteriser r(300, 40, rasteriser_options{});
    r.push_matrix(s.matrix.transposed() * device);
    r.begin_path();
    r.add_svg_path(d, s);
    r.fill_path_paint(view, paint, fill_rule_non_zero);
    // Device x = 2 (u + 5): the gradient runs from x 10 to x 210.
    EXPECT_EQ(target.at(10, 5) & 0xFF, 0u);
    EXPECT_EQ(target.at(110, 5) & 0xFF, 127u);
    EXPECT_EQ(target.at(209, 5) & 0xFF, 253u);
    EXPECT_EQ(target.at(215, 5), black);  // outside the rectangle
    EXPECT_EQ(target.at(110, 25), black);

    // A solid stroke paints the value with its alpha; a bad gradient index nothing.
    paint.kind = svg_paint_colour;
    paint.value = 0xFFFF0000u;
    r.stroke_path_paint(view, paint, 1);
    EXPECT_EQ(target.at(110, 20), 0xFFFF0000u);  // on the top side, y 10 x 2
    paint.kind = svg_paint_gradient;
    paint.value = 7;
    image before = target;
    r.fill_path_paint(view, paint, fill_rule_non_zero);
    EXPECT_EQ(target.at(110, 5), before.at(110, 5));
}

}  // namespace
}  // namespace tessel
