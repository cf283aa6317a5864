#include "framework/graphics/rasteriser.h"

#include "framework/core/memory_stream.h"
#include "framework/core/text_ref.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/tests/font_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel {
namespace {

struct run {
    int32_t from, to, row;
    uint32_t coverage;
    bool operator==(const run& o) const
    {
        return from == o.from && to == o.to && row == o.row && coverage == o.coverage;
    }
};
std::vector<run> g_runs;

void record(target_view&, paint_state& paint, int32_t from, int32_t to, int32_t row)
{
    g_runs.push_back({from, to, row, paint.channel_coverage});
}

// Painted pixels: the grayscale alpha, or for sub-pixel runs the mean of the channels.
double glyph_painted_area()
{
    double sum = 0;
    for (const run& r : g_runs)
        sum += double(r.to - r.from) * double(r.coverage >> 24) / 255.0;
    return sum;
}

uint32_t glyph_coverage_at(int32_t x, int32_t row)
{
    for (const run& r : g_runs)
        if (r.row == row && x >= r.from && x < r.to)
            return r.coverage >> 24;
    return 0;
}

// The test face: 'A' a triangle of base 1200 and height 1400 (advance 1200), 'V' a
// square of 1000 with a curved side and a hole of control points only (advance 1300),
// '?' advance 900; 2048 units per em, descender -500, line gap 100, kerning A V -80.
struct glyph_fixture {
    font_face face;
    image target;
    target_view view;
    paint_state paint;
    rasteriser r{100, 100, rasteriser_options{}};
    glyph_fixture()
    {
        build_colour_tables();
        std::vector<uint8_t> bytes = test_font::standard().file();
        memory_stream source(bytes.data(), int32_t(bytes.size()));
        EXPECT_TRUE(face.load(source));
        uint32_t black = 0xFF000000u;
        target.resize(100, 100, black);
        view.target = &target;
        paint.value = 0xFFFFFFFFu;
        g_runs.clear();
    }
    // Pixels per em giving `per_unit` pixels per font unit.
    static glyph_run_options options(double per_unit)
    {
        glyph_run_options o;
        o.size_x = o.size_y = 2048 * per_unit;
        return o;
    }
};

// Draws through the recording painter: the grayscale fill with the painter swapped.
void fill_recorded(glyph_fixture& f, const char* text, point2& origin, const glyph_run_options& o)
{
    // The grayscale text fill paints with the solid painter; to see its spans, the same
    // glyph paths are filled here through the recorder.
    double s = f.face.em_scale();
    matrix3 m{{s * o.size_x, 0, 0, s * o.size_x * o.slant, s * o.size_y, 0, origin.x, origin.y, 1}};
    for (const char* c = text; *c; ++c) {
        const glyph_outline* g = f.face.glyph(f.face.glyph_index(*c));
        ASSERT_NE(g, nullptr);
        f.r.begin_path();
        f.r.add_glyph_outline(*g, m, -1, nullptr);
        f.r.fill_path(f.view, f.paint, record, uint32_t(o.fill_rule));
        m.m[6] += g->advance * m.m[0];
    }
}

TEST(rasteriser_glyphs, advances_kerning_and_missing_characters)
{
    glyph_fixture f;
    glyph_run_options o = glyph_fixture::options(0.01);
    struct advance_case {
        const char* text;
        int32_t previous;
        double end_x;
    } cases[] = {
        {"A", 0, 22},             // 1200 units
        {"AV", 0, 34.2},          // 1200 + 1300 - 80
        {"V", 'A', 22.2},         // kerned against the character before the text
        {"Z", 0, 19},             // drawn as '?', advancing by its 900
        {"", 0, 10},
    };
    for (const advance_case& c : cases) {
        o.previous_character = c.previous;
        point2 origin{10, 10};
        f.r.fill_text_grayscale(f.face, text_ref::from_chars(c.text, -1), origin, o, f.view, f.paint);
        EXPECT_NEAR(origin.x, c.end_x, 1e-9) << c.text;
        EXPECT_EQ(origin.y, 10) << c.text;
    }
    EXPECT_EQ(f.target.at(16, 12), 0xFFFFFFFFu);  // inside the first 'A'

    // Flip mirrors the origin in the target; snap rounds it.
    o.previous_character = 0;
    o.flip = 1;
    o.snap = 1;
    point2 origin{3, 10.4};
    f.r.fill_text_grayscale(f.face, text_ref::from_chars("", -1), origin, o, f.view, f.paint);
    EXPECT_EQ(origin.y, 90);
}

TEST(rasteriser_glyphs, outlines_fill_their_area)
{
    glyph_fixture f;
    glyph_run_options o = glyph_fixture::options(0.01);
    point2 origin{10.3, 20.6};
    fill_recorded(f, "A", origin, o);
    EXPECT_NEAR(glyph_painted_area(), 84, 0.5);  // 1200 x 1400 / 2 units at 0.01 pixels each

    // The hole of 'V' is a contour of control points only: it starts at its first point
    // and winds against the square, so it stays unpainted under both rules.
    for (int32_t rule : {1, 2}) {
        g_runs.clear();
        o = glyph_fixture::options(0.05);
        o.fill_rule = rule;
        origin = {10, 10};
        fill_recorded(f, "V", origin, o);
        EXPECT_EQ(glyph_coverage_at(35, 31), 0u) << rule;  // (500, 420) units: the hole
        EXPECT_EQ(glyph_coverage_at(20, 15), 255u) << rule;
    }

    // Sub-pixel text spreads the same coverage over three cells per pixel.
    g_runs.clear();
    rasteriser_options options;
    rasteriser sub(100, 100, options);
    const glyph_outline* a = f.face.glyph(f.face.glyph_index('A'));
    double s = 0.01;
    sub.begin_path();
    sub.add_glyph_outline(*a, matrix3{{s, 0, 0, 0, s, 0, 10.3, 20.6, 1}}, -1, nullptr);
    sub.fill_path(f.view, f.paint, record, 2);
    double gray = glyph_painted_area();
    g_runs.clear();
    sub.begin_path();
    sub.add_glyph_outline(*a, matrix3{{s, 0, 0, 0, s, 0, 10.3, 20.6, 1}}, -1, nullptr);
    sub.clear_pending();
    sub.sort_edges();
    sub.reset_scan();
    array<coverage_span> spans;
    double sum = 0;
    for (int32_t row = 0; row < 100; ++row) {
        sub.fill_row(true, 2, row, spans);
        for (const coverage_span& c : spans)
            sum += double(c.x1 - c.x0) * double(c.coverage >> 24) / 255.0;
    }
    EXPECT_NEAR(sum, gray, gray * 0.02);
}

TEST(rasteriser_glyphs, slant_shears_the_fill_but_not_the_outline)
{
    glyph_fixture f;
    glyph_run_options o = glyph_fixture::options(0.02);
    auto outline = [&](double slant) {
        g_runs.clear();
        o.slant = slant;
        point2 origin{20, 20};
        f.r.stroke_text_outline(f.face, text_ref::from_chars("A", -1), origin, o, f.view, f.paint, 1);
        EXPECT_FALSE(f.r.pending());
        return f.target;
    };
    image upright = outline(0);
    uint32_t black = 0xFF000000u;
    f.target.resize(0, 0, black);
    f.target.resize(100, 100, black);
    image slanted = outline(1);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(upright.at(x, y), slanted.at(x, y)) << x << "," << y;

    // The fill with slant 1 moves the apex (600, 1400) right by 1400 units.
    f.target.resize(0, 0, black);
    f.target.resize(100, 100, black);
    point2 origin{10, 10};
    f.r.fill_text_grayscale(f.face, text_ref::from_chars("A", -1), origin, o, f.view, f.paint);
    // Two pixels below the apex the triangle is centred on x 12 + 26 instead of 12.
    EXPECT_GT(f.target.at(10 + 38, 10 + 26) & 0xFF, 128u);
    EXPECT_EQ(f.target.at(10 + 12, 10 + 26) & 0xFF, 0u);
}

}  // namespace
}  // namespace tessel
