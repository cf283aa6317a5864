#include "framework/graphics/rasteriser.h"

#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace tessel {
namespace {

// Records every painted run with the coverage the painter was handed.
struct painted {
    int32_t from, to, row;
    uint32_t coverage;
};
std::vector<painted> g_painted;

void record_painter(target_view&, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    g_painted.push_back({from, to, row, paint.channel_coverage});
}

struct canvas_fixture {
    image target;
    target_view view;
    paint_state paint;
    explicit canvas_fixture(int32_t w = 100, int32_t h = 100)
    {
        uint32_t black = 0xFF000000u;
        target.resize(w, h, black);
        view.target = &target;
        paint.value = 0xFFFFFFFFu;
        g_painted.clear();
    }
};

rasteriser_options with_oversampling(int32_t n)
{
    rasteriser_options o;
    o.oversampling = n;
    return o;
}

// Total painted coverage in pixels (alpha / 255 summed over the runs).
double painted_area()
{
    double sum = 0;
    for (const painted& p : g_painted)
        sum += double(p.to - p.from) * double(p.coverage >> 24) / 255.0;
    return sum;
}

uint32_t coverage_at(int32_t x, int32_t row)
{
    for (const painted& p : g_painted)
        if (p.row == row && x >= p.from && x < p.to)
            return p.coverage >> 24;
    return 0;
}

std::vector<coverage_span> row_spans(rasteriser& r, int32_t row, uint32_t rule = fill_rule_non_zero)
{
    r.sort_edges();
    r.reset_scan();
    array<coverage_span> spans;
    std::vector<coverage_span> out;
    int32_t f = r.options().oversampling > 1 ? r.options().oversampling : 1;
    for (int32_t y = r.first_row() / f; y <= row; ++y) {
        r.fill_row(false, rule, y, spans);
        if (y == row)
            out.assign(spans.begin(), spans.end());
    }
    return out;
}

// Area of the path's closed polylines (shoelace formula).
double polygon_area(const rasteriser& r)
{
    double twice = 0;
    const array<path_vertex>& v = r.vertices();
    int32_t start = 0;
    for (int32_t i = 0; i < v.count; ++i) {
        bool last = (v[i].flags & 1) || i + 1 == v.count;
        const path_vertex& next = last ? v[start] : v[i + 1];
        twice += double(v[i].x) * next.y - double(next.x) * v[i].y;
        if (last)
            start = i + 1;
    }
    return std::fabs(twice) / 2;
}

TEST(rasteriser, filled_circle_covers_its_area)
{
    // The coverage is exact for the flattened outline at any flatness and radius, and
    // with a fine flatness the outline is the circle within 0.5%.
    for (int32_t oversampling : {4, 16}) {
        for (float flatness : {0.5f, 0.05f}) {
            canvas_fixture c(200, 200);
            rasteriser_options o = with_oversampling(oversampling);
            o.flatness = flatness;
            rasteriser r(200, 200, o);
            for (double radius : {3.3, 17.0, 71.7}) {
                g_painted.clear();
                r.begin_path();
                r.add_ellipse({100.37, 99.71}, {radius, radius});
                r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
                double outline = polygon_area(r);
                EXPECT_NEAR(painted_area(), outline, 0.002 * outline + 0.1)
                    << "radius " << radius << " oversampling " << oversampling;
                double area = 3.14159265358979 * radius * radius;
                if (flatness < 0.1f && radius > 10) {
                    EXPECT_NEAR(painted_area(), area, area * 0.005) << "radius " << radius;
                }
            }
        }
    }
}

TEST(rasteriser, fractional_rectangle_gets_partial_coverage)
{
    rasteriser r(40, 10, with_oversampling(4));
    r.begin_path();
    r.add_rounded_rect({10.25, 2}, {10.5, 3}, {0, 0}, 0);
    std::vector<coverage_span> spans = row_spans(r, 3);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].x0, 10);
    EXPECT_EQ(spans[0].x1, 11);
    EXPECT_EQ(spans[0].coverage, 191u << 24);
    EXPECT_EQ(spans[1].x0, 11);
    EXPECT_EQ(spans[1].x1, 20);
    EXPECT_EQ(spans[1].coverage, 255u << 24);
    EXPECT_EQ(spans[2].x0, 20);
    EXPECT_EQ(spans[2].x1, 21);
    EXPECT_EQ(spans[2].coverage, 191u << 24);

    // Half a pixel row tall: half the coverage; the top of a shape at y 2.5.
    canvas_fixture c(40, 10);
    r.begin_path();
    r.add_rounded_rect({5, 2.5}, {2, 1}, {0, 0}, 0);
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    EXPECT_EQ(coverage_at(5, 2), 127u);
    EXPECT_EQ(coverage_at(6, 3), 127u);
}

TEST(rasteriser, edge_rows_follow_sample_centres)
{
    struct row_case {
        int32_t oversampling;
        double y0, y1;
        int32_t first, end;  // first == end: no edge
    } cases[] = {
        {4, 0, 1, 0, 4},       {4, 0.25, 0.5, 1, 2}, {1, 0.1, 0.2, 0, 0},
        {1, 0.5, 2.5, 0, 2},  // top on a centre includes it, bottom on a centre excludes it
    };
    for (const row_case& t : cases) {
        rasteriser r(10, 10, with_oversampling(t.oversampling));
        r.begin_path();
        r.add_edge({1, t.y0}, {3, t.y1}, true);
        if (t.first == t.end) {
            EXPECT_EQ(r.edges().count, 0) << t.y0;
            continue;
        }
        ASSERT_EQ(r.edges().count, 1) << t.y0;
        EXPECT_EQ(r.edges()[0].first_row, t.first) << t.y0;
        EXPECT_EQ(r.edges()[0].end_row, t.end) << t.y0;
    }
}

TEST(rasteriser, fill_rules)
{
    // Two nested squares drawn the same way round, and a figure eight.
    auto nested = [](rasteriser& r) {
        r.add_rounded_rect({10, 10}, {40, 40}, {0, 0}, 0);
        r.add_rounded_rect({20, 20}, {20, 20}, {0, 0}, 0);
    };
    struct rule_case {
        uint32_t rule;
        uint32_t centre, ring;
    } cases[] = {{fill_rule_even_odd, 0, 255}, {fill_rule_non_zero, 255, 255}, {fill_rule_hull, 255, 255}};
    for (const rule_case& t : cases) {
        canvas_fixture c;
        rasteriser r(100, 100, with_oversampling(4));
        r.begin_path();
        nested(r);
        r.fill_path(c.view, c.paint, record_painter, t.rule);
        EXPECT_EQ(coverage_at(30, 30), t.centre) << t.rule;
        EXPECT_EQ(coverage_at(15, 30), t.ring) << t.rule;
        EXPECT_EQ(coverage_at(5, 30), 0u) << t.rule;
    }
    // A figure eight crossing itself: both rules fill its two loops, each wound once
    // (and the opposite way round).
    for (uint32_t rule : {fill_rule_even_odd, fill_rule_non_zero}) {
        canvas_fixture c;
        rasteriser r(100, 100, with_oversampling(4));
        r.begin_path();
        r.move_to({10, 10});
        r.line_to({50, 50});
        r.line_to({50, 10});
        r.line_to({10, 50});
        r.close_path();
        r.fill_path(c.view, c.paint, record_painter, rule);
        EXPECT_EQ(coverage_at(40, 30), 255u) << rule;
        EXPECT_EQ(coverage_at(20, 30), 255u) << rule;
        EXPECT_EQ(coverage_at(30, 20), 0u) << rule;
        EXPECT_EQ(coverage_at(30, 40), 0u) << rule;
    }
}

TEST(rasteriser, clip_limits_the_fill)
{
    canvas_fixture c;
    rasteriser r(100, 100, with_oversampling(16));
    r.clip_to({20, 30, 40, 50}, true);
    EXPECT_EQ(r.clip().y0, 30 * 16);
    EXPECT_EQ(r.clip().y1, 50 * 16);
    r.begin_path();
    r.add_ellipse({30, 40}, {50, 50});
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    ASSERT_FALSE(g_painted.empty());
    for (const painted& p : g_painted) {
        EXPECT_GE(p.from, 20);
        EXPECT_LE(p.to, 40);
        EXPECT_GE(p.row, 30);
        EXPECT_LT(p.row, 50);
        EXPECT_EQ(p.coverage >> 24, 255u);
    }
    EXPECT_NEAR(painted_area(), 400, 0.01);

    // Narrowing intersects; a clip beside the target is empty and paints nothing.
    r.clip_to({30, 0, 100, 100}, false);
    EXPECT_EQ(r.clip().x0, 30);
    EXPECT_EQ(r.clip().x1, 40);
    g_painted.clear();
    r.clip_to({200, 200, 300, 300}, true);
    r.begin_path();
    r.add_ellipse({30, 40}, {50, 50});
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    EXPECT_TRUE(g_painted.empty());
}

TEST(rasteriser, right_clip_edge_is_never_written)
{
    canvas_fixture c;
    rasteriser r(100, 100, with_oversampling(4));
    r.clip_to({0, 0, 50, 100}, true);
    r.begin_path();
    r.add_rounded_rect({40, 10}, {10, 10}, {0, 0}, 0);  // ends exactly on the clip's right edge
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    ASSERT_FALSE(g_painted.empty());
    for (const painted& p : g_painted) {
        EXPECT_LE(p.to, 50);
        EXPECT_EQ(p.from, 40);
    }
    EXPECT_EQ(coverage_at(49, 15), 255u);  // the last cell still counts as full
}

TEST(rasteriser, aliased_fill_uses_crossings)
{
    canvas_fixture c;
    rasteriser r(100, 100, with_oversampling(0));
    r.begin_path();
    r.add_rounded_rect({10.6, 10}, {10, 5}, {0, 0}, 0);
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    ASSERT_EQ(g_painted.size(), 5u);
    // [10.6, 20.6) rounds to pixels 11..20.
    EXPECT_EQ(g_painted[0].from, 11);
    EXPECT_EQ(g_painted[0].to, 21);
    EXPECT_EQ(g_painted[0].coverage, 0xFFFFFFFFu);
}

TEST(rasteriser, subpixel_order_weights_the_covered_side)
{
    for (uint8_t bgr : {uint8_t(0), uint8_t(1)}) {
        rasteriser_options o = with_oversampling(4);
        o.bgr_order = bgr;
        rasteriser r(20, 4, o);
        r.begin_path();
        r.add_rounded_rect({5.5, 0}, {0.5, 4}, {0, 0}, 0);  // the right half of pixel 5
        r.sort_edges();
        r.reset_scan();
        array<coverage_span> spans;
        r.fill_row(true, fill_rule_non_zero, 0, spans);
        uint32_t word = 0;
        for (const coverage_span& s : spans)
            if (s.x0 <= 5 && s.x1 > 5)
                word = s.coverage;
        uint32_t red = (word >> 16) & 255, blue = word & 255;
        if (bgr) {
            EXPECT_GT(red, blue);
        } else {
            EXPECT_GT(blue, red);
        }
    }
}

TEST(rasteriser, mask_limits_the_fill)
{
    canvas_fixture c;
    rasteriser r(100, 100, with_oversampling(4));
    rasteriser mask(100, 100, with_oversampling(4));
    r.set_mask_rasteriser(&mask);

    // A mask with no edges clips nothing.
    mask.begin_path();
    mask.finish_mask_path();
    r.begin_path();
    r.add_rounded_rect({10, 10}, {20, 20}, {0, 0}, 0);
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    EXPECT_NEAR(painted_area(), 400, 0.01);

    g_painted.clear();
    mask.begin_path();
    mask.add_rounded_rect({20, 0}, {50, 15}, {0, 0}, 0);
    mask.finish_mask_path();
    r.begin_path();
    r.add_rounded_rect({10, 10}, {20, 20}, {0, 0}, 0);
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    EXPECT_NEAR(painted_area(), 50, 0.01);  // x 20..30, y 10..15
    EXPECT_EQ(coverage_at(15, 12), 0u);
    EXPECT_EQ(coverage_at(25, 12), 255u);
    EXPECT_EQ(coverage_at(25, 20), 0u);
}

TEST(rasteriser, paths_and_subpaths)
{
    rasteriser r(100, 100, with_oversampling(1));
    // A line with no move starts at (0, 0) and opens its subpath at its own end.
    r.begin_path();
    r.line_to({10, 20});
    EXPECT_EQ(r.subpath_start().x, 10);
    r.line_to({30, 20});
    r.close_path();
    EXPECT_EQ(r.current_point().x, 10);
    EXPECT_EQ(r.current_point().y, 20);
    EXPECT_FALSE(r.subpath_open());

    // A smooth cubic after a line reflects the line's end: its first control point is
    // the current point.
    r.begin_path();
    r.move_to({0, 0});
    r.line_to({10, 0});
    r.smooth_cubic_to({20, 10}, {30, 0});
    EXPECT_EQ(r.last_control_point().x, 20);

    // Relative arcs with radii too small are scaled up to pass through both ends; a
    // zero radius draws a line.
    r.begin_path();
    r.move_to({10, 50});
    r.arc_to({1, 1}, 0, false, true, {40, 0}, true);
    EXPECT_NEAR(r.current_point().x, 50, 1e-12);
    const double* box = r.bounding_box();
    EXPECT_NEAR(box[0], 10, 1e-6);
    EXPECT_NEAR(box[2], 50, 1e-6);
    EXPECT_NEAR(box[3] - box[1], 20, 0.01);  // a half circle of radius 20
    r.begin_path();
    r.move_to({10, 50});
    r.arc_to({0, 5}, 0, false, true, {40, 50});
    EXPECT_EQ(r.edges().count, 0);  // a level line crosses no row
    EXPECT_EQ(r.vertices().count, 2);

    // Rounded rectangle with corners 0 and 2 square: those corner points are vertices.
    r.begin_path();
    r.add_rounded_rect({10, 10}, {40, 30}, {5, 5}, 0b0101);
    auto has_vertex = [&](float x, float y) {
        for (const path_vertex& v : r.vertices())
            if (v.x == x && v.y == y)
                return true;
        return false;
    };
    EXPECT_TRUE(has_vertex(10, 10));
    EXPECT_TRUE(has_vertex(50, 40));
    EXPECT_FALSE(has_vertex(50, 10));
    EXPECT_FALSE(has_vertex(10, 40));

    // Degenerate shapes add nothing.
    r.begin_path();
    r.add_ellipse({10, 10}, {0, 5});
    r.add_rounded_rect({10, 10}, {-1, 5}, {0, 0}, 0);
    EXPECT_EQ(r.vertices().count, 0);
}

TEST(rasteriser, options_size_and_copies)
{
    rasteriser r(50, 20, with_oversampling(300));
    EXPECT_EQ(r.options().oversampling, 255);
    EXPECT_EQ(r.sample_height(), 20 * 255);
    rasteriser_options o = with_oversampling(-3);
    r.set_options(o);
    EXPECT_EQ(r.options().oversampling, 0);
    EXPECT_EQ(r.sample_height(), 20);
    r.set_options(with_oversampling(4));
    r.clip_to({0, 0, -1, 0}, true);  // empty: the whole target
    EXPECT_EQ(r.clip().x1, 50);
    EXPECT_EQ(r.clip().y1, 80);
    r.resize(30, 10);
    EXPECT_EQ(r.clip().x1, 30);
    EXPECT_EQ(r.clip().y1, 40);

    // A copy has its own path and shares the mask.
    rasteriser mask(30, 10, with_oversampling(4));
    r.set_mask_rasteriser(&mask);
    r.begin_path();
    r.add_rounded_rect({1, 1}, {5, 5}, {0, 0}, 0);
    rasteriser copy(r);
    copy.begin_path();
    EXPECT_EQ(copy.mask(), &mask);
    EXPECT_EQ(copy.edges().count, 0);
    EXPECT_EQ(r.edges().count, 2);
}

TEST(rasteriser, matrices)
{
    rasteriser r(100, 100, with_oversampling(1));
    matrix3 m = matrix3::scaling(2, 3);
    r.push_matrix(matrix3::translation(5, 7));
    r.push_matrix(m);
    point2 p = r.matrix().map({1, 1});
    EXPECT_EQ(p.x, 7);  // scaled first, then moved
    EXPECT_EQ(p.y, 10);
    r.pop_matrix();
    r.pop_matrix();
    EXPECT_EQ(r.matrix().map({1, 1}).x, 1);

    matrix3 a{{1, 2, 0, 3, 4, 0, 5, 6, 1}};
    matrix3 b = matrix3::translation(1, 1);
    matrix3 out;
    matrix3::multiply(out, a, b);
    EXPECT_EQ(b.m[2], 1);  // the right operand now holds its transpose
    matrix3 inv;
    matrix3::inverse(inv, a);
    point2 q = inv.map(a.map({3, -2}));
    EXPECT_NEAR(q.x, 3, 1e-12);
    EXPECT_NEAR(q.y, -2, 1e-12);
}

TEST(rasteriser, arc_pieces_use_the_circle_constant)
{
    // A 90 degree arc is one cubic whose first control point lies k x r along the
    // tangent; the flattened polyline then hugs the circle.
    rasteriser_options o = with_oversampling(1);
    o.flatness = 0.01f;
    rasteriser r(400, 400, o);
    r.begin_path();
    r.move_to({300, 200});
    r.arc_to({100, 100}, 0, false, true, {200, 300});
    for (const path_vertex& v : r.vertices()) {
        double d = std::hypot(v.x - 200.0, v.y - 200.0);
        EXPECT_NEAR(d, 100, 0.03);
    }
}

TEST(rasteriser, huge_curves_finish)
{
    // Curves far beyond the target, or passing through it with enormous control
    // points, flatten in bounded time: pieces outside the clip are not subdivided.
    canvas_fixture c(200, 200);
    rasteriser r(200, 200, with_oversampling(16));
    auto start = std::chrono::steady_clock::now();
    r.begin_path();
    r.add_ellipse({1e300, 1e300}, {1e299, 1e299});
    r.add_ellipse({100, 1e9 + 100}, {1e9, 1e9});  // its bottom passes through the target
    r.move_to({0, 0});
    r.cubic_to({1e30, -1e30}, {-1e30, 1e30}, {200, 200});
    r.fill_path(c.view, c.paint, record_painter, fill_rule_even_odd);
    r.begin_path();
    r.add_ellipse({100, 100}, {1e15, 1e15});
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    EXPECT_LT(r.edges().count, 100000);
    // Not a speed test: only that the work is bounded and nothing hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

    // The big circle's edge runs through row 100 at y ~ 100: rows below it are
    // outside, rows above inside.
    g_painted.clear();
    r.begin_path();
    r.add_ellipse({100, 1e6 + 100}, {1e6, 1e6});
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    EXPECT_EQ(coverage_at(100, 90), 0u);
    EXPECT_EQ(coverage_at(100, 110), 255u);

    // A shape far right of the target on the same rows as a visible one.
    g_painted.clear();
    r.begin_path();
    r.add_rounded_rect({10, 10}, {5, 5}, {0, 0}, 0);
    r.add_rounded_rect({1e8, 10}, {5, 5}, {0, 0}, 0);
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    EXPECT_NEAR(painted_area(), 25, 1e-9);

    // NaN coordinates paint nothing.
    g_painted.clear();
    r.begin_path();
    r.move_to({std::nan(""), 5});
    r.line_to({50, 50});
    r.line_to({10, 60});
    r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
    for (const painted& p : g_painted)
        EXPECT_LE(p.to, 200);
}

TEST(rasteriser, strokes)
{
    // A closed square stroked with width 2: a band from 1 outside to 1 inside, with
    // full coverage on the sides and round outer corners.
    {
        canvas_fixture c;
        rasteriser_options fine = with_oversampling(16);
        fine.flatness = 0.02f;
        rasteriser r(100, 100, fine);
        r.begin_path();
        r.add_rounded_rect({20, 20}, {40, 40}, {0, 0}, 0);
        r.stroke_path(c.view, c.paint, record_painter, 2);
        EXPECT_EQ(coverage_at(19, 40), 255u);
        EXPECT_EQ(coverage_at(20, 40), 255u);
        EXPECT_EQ(coverage_at(21, 40), 0u);
        EXPECT_EQ(coverage_at(18, 40), 0u);
        EXPECT_EQ(coverage_at(20, 20), 255u);  // inner corner square
        EXPECT_LT(coverage_at(19, 19), 255u);  // outer corner rounded
        EXPECT_GT(coverage_at(19, 19), 0u);
        // The band's area: a 42 x 42 square with corners of radius 1, less the 38 x 38
        // inner square.
        EXPECT_NEAR(painted_area(), 42 * 42 - (4 - 3.14159) - 38 * 38, 0.3);
        // The path is untouched: stroking again paints the same band.
        std::vector<painted> first = g_painted;
        g_painted.clear();
        r.stroke_path(c.view, c.paint, record_painter, 2);
        EXPECT_EQ(first.size(), g_painted.size());
    }
    // Under a matrix that scales x by 2 the device width is 1.5 x the given width.
    {
        canvas_fixture c;
        rasteriser_options fine = with_oversampling(16);
        fine.flatness = 0.02f;
        rasteriser r(100, 100, fine);
        r.push_matrix(matrix3::scaling(2, 1));
        r.begin_path();
        r.move_to({10, 50});
        r.line_to({40, 50});
        r.stroke_path(c.view, c.paint, record_painter, 4);
        EXPECT_NEAR(painted_area(), 60 * 6 + 3.14159 * 9, 0.3);
    }
    // Nothing for a zero-length segment or a width of 0; an open subpath closed by a
    // fill keeps that side unstroked.
    {
        canvas_fixture c;
        rasteriser r(100, 100, with_oversampling(4));
        r.begin_path();
        r.move_to({10, 10});
        r.line_to({10, 10});
        r.stroke_path(c.view, c.paint, record_painter, 3);
        r.begin_path();
        r.move_to({10, 10});
        r.line_to({50, 10});
        r.stroke_path(c.view, c.paint, record_painter, 0);
        EXPECT_TRUE(g_painted.empty());

        r.begin_path();
        r.move_to({10, 10});
        r.line_to({50, 10});
        r.line_to({50, 50});
        r.fill_path(c.view, c.paint, record_painter, fill_rule_non_zero);
        g_painted.clear();
        r.stroke_path(c.view, c.paint, record_painter, 2);
        EXPECT_EQ(coverage_at(30, 30), 0u);  // the closing diagonal is not stroked
        EXPECT_EQ(coverage_at(30, 10), 255u);
    }
}

TEST(rasteriser, solid_fill_blends_in_linear_light)
{
    build_colour_tables();
    canvas_fixture c(20, 4);
    rasteriser r(20, 4, with_oversampling(4));
    r.begin_path();
    r.add_rounded_rect({2, 0}, {4.5, 4}, {0, 0}, 0);
    r.fill_path_solid(c.view, c.paint, fill_rule_non_zero);
    EXPECT_EQ(c.target.at(2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(c.target.at(6, 1) & 0xFF, 187u);  // half covered white over black
    EXPECT_EQ(c.target.at(7, 1), 0xFF000000u);
}

}  // namespace
}  // namespace tessel
