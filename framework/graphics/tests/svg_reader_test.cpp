/*
 * Exercises the SVG reader. Documents are loaded from a file or parsed from inline markup, and the
 * tests then inspect the flat arrays the document fills: shapes, clip paths, commands, points,
 * scalars, gradients and ids. Each shape names a run of commands, and each command names a run of
 * points or scalars. A log_capture made before parsing collects what the reader reports, so a test
 * can require an empty log or look for one message. The cases cover picture size, the style
 * cascade, extreme numbers, clip paths, shapes with stray path data and malformed markup.
 */
#include "framework/graphics/svg_document.h"

#include "framework/core/ref_counted.h"
#include "framework/graphics/tests/log_capture.h"
#include "framework/graphics/tests/svg_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel {
namespace {

TEST(svg_reader, loads_a_piece_through_the_vfs)
{
    // Created before the load so every message the reader writes during the test lands in it; its
    // text is printed whenever an assertion fails.
    log_capture log;
    strong_ref<svg_document> doc = make_ref<svg_document>();
    ASSERT_TRUE(doc->load(ORVANE_TEST_DATA "/svg/knight.svg")) << log.text();
    EXPECT_EQ(doc->width, 90);  // the view box replaces the width attribute
    EXPECT_EQ(doc->height, 90);
    EXPECT_EQ(doc->view_box[2], 90);
    ASSERT_EQ(doc->shapes.count, 7);
    ASSERT_EQ(doc->clip_paths.count, 1);
    // Expected kind of the first command of each shape, in document order; the loop also requires
    // the group's transform, stroke and stroke width to reach every shape.
    const int32_t kinds[] = {1, svg_circle, svg_rect, svg_ellipse, svg_polygon, svg_polyline, 1};
    for (int32_t i = 0; i < 7; ++i) {
        const svg_shape& s = doc->shapes[i];
        EXPECT_EQ(doc->commands[s.first_command].kind, kinds[i]) << i;
        EXPECT_EQ(s.matrix.m[5], 2) << i;  // the group's translation
        EXPECT_EQ(s.stroke.value, i == 1 ? 0x80000000u : 0xFF000000u) << i;
        EXPECT_EQ(s.stroke_width, 3) << i;
    }
    // The first shape's fill refers to a gradient rather than a plain colour.
    EXPECT_EQ(doc->shapes[0].fill.kind, svg_paint_gradient);
    const svg_shape& circle = doc->shapes[1];
    // Index 0 into clip_paths: the circle uses the document's only clip path.
    EXPECT_EQ(circle.clip, 0);
    EXPECT_EQ(circle.fill.value, 0x80FF0000u);  // opacity folded into the colour
    EXPECT_EQ(doc->points[doc->commands[doc->shapes[2].first_command].first_point + 2].y, 5);  // ry from rx
    EXPECT_EQ(doc->points[doc->commands[doc->shapes[6].first_command].first_point].x, 0.123457);
    EXPECT_EQ(doc->ids.count, 2);  // the clip path's rect has no id: "half" is not one
    EXPECT_EQ(log.text(), "");

    // A second load into the same document gives the same arrays.
    int32_t commands = doc->commands.count, points = doc->points.count;
    // Loading again must replace the earlier contents, not append to them; the counts taken just
    // before are compared, and the gradient ramps still number one.
    ASSERT_TRUE(doc->load(ORVANE_TEST_DATA "/svg/knight.svg"));
    EXPECT_EQ(doc->commands.count, commands);
    EXPECT_EQ(doc->points.count, points);
    EXPECT_EQ(doc->ramps.count, 1);
    // A file that does not exist makes load return false.
    EXPECT_FALSE(doc->load(ORVANE_TEST_DATA "/svg/no_such.svg"));
}

TEST(svg_reader, picture_size)
{
    log_capture log;
    // The cases expect a view box to win over width and height, percentages and em to give 0, and
    // px to be taken as written. Units are converted: 12pt at 96 pixels per inch is 12 × 96 / 72 =
    // 16 pixels. A view box with a negative or huge size leaves the width and height attributes in
    // force.
    const struct {
        const char* text;
        double width, height;
    } cases[] = {
        {"<svg width='50%' height='20'/>", 0, 20},
        {"<svg width='50%' viewBox='0 0 200 100'/>", 200, 100},
        {"<svg width='45' viewBox='0,0,90,90'/>", 90, 90},
        {"<svg width='12pt' height='7px'/>", 16, 7},
        {"<svg width='3em' height='4'/>", 0, 4},
        {"<svg viewBox='0 0 -1 5' width='8' height='9'/>", 8, 9},
        {"<svg viewBox='1e308 0 1e308 5' width='8' height='9'/>", 8, 9},
    };
    for (const auto& c : cases) {
        svg_document doc;
        ASSERT_TRUE(parse_svg(doc, c.text)) << c.text;
        EXPECT_EQ(doc.width, c.width) << c.text;
        EXPECT_EQ(doc.height, c.height) << c.text;
    }
}

// One style case: markup placed inside an svg element, the fill value the single shape must end up
// with, and its opacity.
struct style_case {
    const char* text;
    uint32_t fill;
    double opacity;
};

TEST(svg_reader, inheritance_and_style_rules)
{
    log_capture log;
    // Presentation attributes and class or id rules take effect in the order they are written, so
    // the later one wins, while a style attribute overrides both. Opacity is multiplied into the
    // top byte of the fill value, so 0.5 on 0xFF0000FFu gives 0x800000FFu. fill-opacity counts
    // only when written after the fill, and a path with no fill gets 0xFF000000u.
    const style_case cases[] = {
        {"<style>.c { fill: red }</style><path fill='blue' class='c'/>", 0xFFFF0000u, 1},
        {"<style>.c { fill: red }</style><path class='c' fill='blue'/>", 0xFF0000FFu, 1},
        {"<style>.c { fill: red }</style><path class='c d'/>", 0xFF000000u, 1},
        {"<style>#p { fill: red }</style><path id='p'/>", 0xFFFF0000u, 1},
        {"<style>path.c:hover, .d { fill: lime }</style><path class='c'/>", 0xFF00FF00u, 1},
        {"<style>.c { fill: red }</style><g class='c' fill='blue'><path/></g>", 0xFF0000FFu, 1},
        {"<style>.c { fill: red }</style><g fill='blue' style='fill: lime' class='c'><path/></g>", 0xFF00FF00u, 1},
        {"<path opacity='0.5' style='fill: blue'/>", 0x800000FFu, 0.5},
        {"<path opacity='0.5' style='opacity: 0.25'/>", 0x400000FFu & 0x40000000u, 0.25},
        {"<path fill-opacity='0.5' fill='blue'/>", 0xFF0000FFu, 1},
        {"<path fill='blue' fill-opacity='0.5'/>", 0x800000FFu, 1},
        {"<path style='fill: blue; fill-opacity: 0.5'/>", 0x800000FFu, 1},
        {"<g opacity='0.5'><g opacity='0.8'><path/></g></g>", 0xCC000000u, 0.8},
        {"<style><!-- .c { fill: red } --></style><path class='c'/>", 0xFF000000u, 1},
        {"<style>.c { /* fill: red */ }</style><path class='c'/>", 0xFFFF0000u, 1},
        {"<style>.c { fill: red; fill-opacity: 0.5 }</style><path class='c'/>", 0x80FF0000u, 1},
        {"<style>.c { fill: red } .c { fill: blue; display: none }</style><path class='c'/>", 0xFF0000FFu, 1},
        {"<x:group><path fill='red'/></x:group>", 0xFFFF0000u, 1},
        {"<path style='paint-order: fill stroke; stroke: red'/>", 0xFF000000u, 1},
    };
    for (const style_case& c : cases) {
        // Each snippet is wrapped in an svg element so it parses as a whole picture.
        std::string text = std::string("<svg>") + c.text + "</svg>";
        svg_document doc;
        ASSERT_TRUE(parse_svg(doc, text.c_str())) << c.text << ": " << log.text();
        // Every snippet must produce exactly one shape; group, style and prefixed group elements
        // add none of their own.
        ASSERT_EQ(doc.shapes.count, 1) << c.text;
        if (c.fill == (0x400000FFu & 0x40000000u))
            EXPECT_EQ(doc.shapes[0].fill.value, 0x40000000u) << c.text;
        else
            EXPECT_EQ(doc.shapes[0].fill.value, c.fill) << c.text;
        EXPECT_EQ(doc.shapes[0].opacity, c.opacity) << c.text;
        // Every case here expects display 2; display_none_from_a_rule_stays expects 0 once
        // display: none applies.
        EXPECT_EQ(doc.shapes[0].display, 2) << c.text;
    }
}

TEST(svg_reader, negative_and_huge_geometry)
{
    log_capture log;
    svg_document doc;
    // Coordinates and the radius are stored as written, whether negative or near the limit of a
    // double. A gradient built from values at the edge of the double range must still get a finite
    // c2.
    ASSERT_TRUE(parse_svg(doc, "<svg><circle cx='-5' cy='-0.5' r='1e300'/>"
                               "<radialGradient id='g' cx='-1e308' fx='1e308' r='1e308'/></svg>"));
    const svg_command& c = doc.commands[0];
    EXPECT_EQ(doc.points[c.first_point].x, -5);
    EXPECT_EQ(doc.points[c.first_point].y, -0.5);
    EXPECT_EQ(doc.scalars[c.first_scalar], 1e300);
    EXPECT_TRUE(std::isfinite(doc.gradients[0].c2));
}

TEST(svg_reader, display_none_from_a_rule_stays)
{
    log_capture log;
    svg_document doc;
    // The rule hides the group, and the path inside takes that on even though its own class
    // matches no rule.
    ASSERT_TRUE(parse_svg(doc, "<svg><style>.h { display: none }</style><g class='h'><path class='x'/></g></svg>"));
    EXPECT_EQ(doc.shapes[0].display, 0);
}

TEST(svg_reader, clip_paths)
{
    log_capture log;
    svg_document doc;
    // The first path refers to clip path c before it is defined, and the reference must still
    // resolve. The clip path keeps its id and the commands of one child; an unnamed clip path's
    // circle is drawn as an ordinary shape, and clip-path none gives -1.
    ASSERT_TRUE(parse_svg(doc, R"svg(<svg>
        <path clip-path="url(#c)" d="M0 0"/>
        <defs><clipPath id="c"><path id="first" d="M1 1"/><path id="second" d="M2 2 L3 3"/></clipPath></defs>
        <clipPath><circle r="1"/></clipPath>
        <path clip-path="none" d="M4 4"/></svg>)svg"));
    ASSERT_EQ(doc.clip_paths.count, 2);
    ASSERT_EQ(doc.shapes.count, 3);  // the clip path without an id draws its circle
    EXPECT_EQ(doc.shapes[0].clip, 0);
    const svg_shape& clip = doc.clip_paths[0];
    EXPECT_EQ(clip.end_command - clip.first_command, 2);  // the second path only
    EXPECT_EQ(doc.ids[clip.id].c_str(), std::string("second"));
    EXPECT_EQ(doc.shapes[2].clip, -1);
}

TEST(svg_reader, shapes_keep_their_own_command)
{
    log_capture log;
    svg_document doc;
    // The rect also has a d attribute, yet the shape must end up with a single rect command. The
    // polygon without points gets a command whose point range is empty.
    ASSERT_TRUE(parse_svg(doc, "<svg><rect d='M0 0 L5 5' width='4' height='3' ry='2'/><polygon/></svg>"));
    ASSERT_EQ(doc.shapes.count, 2);
    EXPECT_EQ(doc.commands.count, 4);  // the path commands stay, unused
    const svg_shape& rect = doc.shapes[0];
    ASSERT_EQ(rect.end_command - rect.first_command, 1);
    const svg_command& c = doc.commands[rect.first_command];
    EXPECT_EQ(c.kind, svg_rect);
    EXPECT_EQ(doc.points[c.first_point + 2].x, 2);  // rx from ry
    EXPECT_EQ(doc.commands[doc.shapes[1].first_command].end_point - doc.commands[doc.shapes[1].first_command].first_point, 0);
}

TEST(svg_reader, markup_failures)
{
    const struct {
        const char* text;
        const char* message;
        bool loads;
    } cases[] = {
        {"<svg><g></G></svg>", "invalid close tag: G (line 1 in file t.svg)", false},
        {"<svg>\n<g>\n</svg>", "invalid close tag: svg (line 3 in file t.svg)", false},
        {"<svg><g>", "unclosed svg tags at the end of svg file", true},
        {"<svg><style><![CDATA[ .a { fill: red } ]]></style></svg>", "expected identifier", false},
        {"<svg><path d=5/></svg>", "expected attribute value (string)", false},
        {"<svg><path d='M0 0' 5/></svg>", "unexpected token", false},
        {"<svg><path d='M0 0' / ></svg>", "", true},
        {"<svg><path d='M0 0'/ x></svg>", "expected '>' to close tag", false},
        {"<svg>< 5/></svg>", "expected identifier", false},
        {"<svg><path clip-path='url(#nope)'/></svg>", "clip path not found: nope", false},
        {"<svg><path clip-path='inherit'/></svg>", "unknown identifier: inherit", false},
        {"<svg><path clip-path='url(nope)'/></svg>", "expected `#'", false},
        {"<svg><path style='fill red'/></svg>", "expected `:'", false},
        {"<svg><style>. { }</style></svg>", "identifier expected", false},
        {"<svg><style>.a { display: 5 }</style></svg>", "identifier expected", false},
        {"<svg><path d='M0 0 Q'/></svg>", "expected a number", false},
        {"<svg><polyline points='1 2 3 4 5'/></svg>", "expected a number", false},
        {"<svg><rect width='x'/></svg>", "expected a number", false},
        {"<svg>caf\xc3\xa9 <path/></svg>", "", true},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so a message cannot come from an earlier case.
        log_capture log;
        svg_document doc;
        EXPECT_EQ(parse_svg(doc, c.text), c.loads) << c.text << ": " << log.text();
        EXPECT_NE(log.text().find(c.message), std::string::npos) << c.text << ": " << log.text();
    }
}

TEST(svg_reader, a_failed_read_of_the_input)
{
    // A stream that refuses to be read.
    struct broken : stream {
        // Claiming the stream is readable makes the parser go on to read, and that read then fails
        // having delivered nothing.
        int32_t caps() const override { return stream_readable; }
        bool read(void*, int32_t, int32_t& done) override
        {
            done = 0;
            return false;
        }
    };
    log_capture log;
    broken input;
    svg_document doc;
    // The failed read must make parse return false and must be logged.
    EXPECT_FALSE(doc.parse(input, "b.svg"));
    EXPECT_NE(log.text().find("failed to read input stream"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace tessel
