// The fast paths of the fills and painters against the plain forms they stand for:
// unmasked fills (one signed step per crossing) against the same fills through a mask
// that clips nothing (interval by interval), fills against their spans
// through the span dispatch, text drawn from kept glyph edges against glyphs built
// outline by outline, and the solid painter against the per-pixel linear-light blend.
#include "framework/graphics/rasteriser.h"

#include "framework/core/memory_stream.h"
#include "framework/core/text_ref.h"
#include "framework/graphics/colour_blend_tables.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_cache.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/tests/font_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace tessel {
namespace {

struct random_source {
    uint64_t state;
    double next(double lo, double hi)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(state >> 11) / double(1ull << 53);
    }
};

// Shapes that exercise every case of the crossing walk: self-intersecting stars
// (winding 2 and more, crossings that swap order between sample rows), curves, rounded
// rectangles and ellipses at fractional positions, shapes that leave the target on
// every side, tiny ones and vertical-sided ones (rows sampled once).
void add_shape(rasteriser& r, random_source& rnd, int32_t kind)
{
    point2 centre{rnd.next(-20, 140), rnd.next(-20, 100)};
    switch (kind % 5) {
    case 0: {
        int32_t points = 5 + int32_t(rnd.next(0, 6)) * 2;
        double radius = rnd.next(3, 60);
        for (int32_t i = 0; i < points; ++i) {
            double a = 6.283185307179586 * (i * 2 % points) / points;
            point2 p{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
            if (i == 0)
                r.move_to(p);
            else
                r.line_to(p);
        }
        r.close_path();
        break;
    }
    case 1:
        r.move_to(centre);
        for (int32_t i = 0; i < 4; ++i)
            r.cubic_to({rnd.next(-30, 150), rnd.next(-30, 110)}, {rnd.next(-30, 150), rnd.next(-30, 110)},
                       {rnd.next(-30, 150), rnd.next(-30, 110)});
        break;
    case 2:
        r.add_rounded_rect(centre, {rnd.next(0.2, 80), rnd.next(0.2, 50)}, {rnd.next(0, 10), rnd.next(0, 10)},
                           int32_t(rnd.next(0, 16)));
        break;
    case 3:
        r.add_ellipse(centre, {rnd.next(0.3, 40), rnd.next(0.3, 40)});
        r.add_ellipse({centre.x + rnd.next(-10, 10), centre.y}, {rnd.next(0.3, 20), rnd.next(0.3, 20)});
        break;
    default:
        r.add_rounded_rect({std::floor(centre.x) + 0.25, centre.y}, {std::floor(rnd.next(1, 40)), rnd.next(1, 30)},
                           {0, 0}, 0);
        break;
    }
}

// Every span of the path's fill, row by row.
std::vector<coverage_span> fill_spans(rasteriser& r, bool subpixel, uint32_t rule)
{
    r.close_path();
    r.sort_edges();
    r.reset_scan();
    int32_t f = r.options().oversampling > 1 ? r.options().oversampling : 1;
    array<coverage_span> spans;
    std::vector<coverage_span> all;
    if (r.first_row() >= r.end_row())
        return all;
    for (int32_t row = r.first_row() / f; row < (r.end_row() + f - 1) / f; ++row) {
        r.fill_row(subpixel, rule, row, spans);
        all.insert(all.end(), spans.begin(), spans.end());
    }
    return all;
}

TEST(rasteriser_paths_agree, unmasked_fills_match_the_interval_walk)
{
    size_t total = 0;
    for (int32_t oversampling : {1, 4, 5, 16}) {
        for (bool subpixel : {false, true}) {
            rasteriser_options options;
            options.oversampling = oversampling;
            rasteriser r(120, 80, options);
            rasteriser mask(120, 80, options);
            mask.begin_path();
            mask.add_rounded_rect({-1e4, -1}, {2e4, 82}, {0, 0}, 0);
            mask.finish_mask_path();
            for (int32_t i = 0; i < 150; ++i) {
                uint32_t rule = uint32_t(i % 3);
                bool clipped = i % 7 == 0;
                std::vector<coverage_span> plain, walked;
                for (bool masked : {false, true}) {
                    r.set_mask_rasteriser(masked ? &mask : nullptr);
                    r.clip_to(clipped ? rect{7, 5, 101, 63} : rect{0, 0, -1, -1}, true);
                    random_source shape{uint64_t(1000 * oversampling + i)};
                    r.begin_path();
                    add_shape(r, shape, i);
                    (masked ? walked : plain) = fill_spans(r, subpixel, rule);
                }
                ASSERT_EQ(plain.size(), walked.size()) << "shape " << i << " oversampling " << oversampling;
                for (size_t k = 0; k < plain.size(); ++k) {
                    const coverage_span &p = plain[k], &w = walked[k];
                    ASSERT_TRUE(p.x0 == w.x0 && p.x1 == w.x1 && p.row == w.row && p.coverage == w.coverage)
                        << "shape " << i << " span " << k << " oversampling " << oversampling << " subpixel "
                        << subpixel << " rule " << rule;
                }
                total += plain.size();
            }
        }
    }
    EXPECT_GT(total, 10000u);  // the scene paints: the comparison is not between two empty fills
}

// Rows with two crossings go two by two, the lesser position stepping up and the
// greater down whichever edge it is: crossings that swap inside a pixel row (a bow
// tie, a sliver of two edges that meet), a crossing that leaves the clip on a row,
// and a row where a third edge starts, each against the interval walk.
TEST(rasteriser_paths_agree, two_crossing_rows_match_the_interval_walk)
{
    struct polygon {
        const char* name;
        std::vector<point2> points;
    } polygons[] = {
        {"bow tie", {{10.2, 3.3}, {60.7, 3.3}, {10.2, 30.45}, {60.7, 30.45}}},
        {"flat bow tie", {{5.5, 10.1}, {110.3, 10.1}, {5.5, 11.7}, {110.3, 11.7}}},
        {"sliver", {{20.25, 2.6}, {21.0, 35.2}, {20.26, 2.6}}},
        {"past the clip", {{-30.3, 4.2}, {150.6, 9.9}, {130.1, 33.3}, {-12.7, 28.8}}},
        {"third edge", {{10.3, 5.1}, {80.6, 5.1}, {80.6, 20.53}, {40.1, 12.27}, {10.3, 30.9}}},
    };
    size_t total = 0;
    for (int32_t oversampling : {5, 16}) {
        rasteriser_options options;
        options.oversampling = oversampling;
        rasteriser r(120, 40, options);
        rasteriser mask(120, 40, options);
        mask.begin_path();
        mask.add_rounded_rect({-1e4, -1}, {2e4, 42}, {0, 0}, 0);
        mask.finish_mask_path();
        for (const polygon& shape : polygons) {
            for (uint32_t rule : {fill_rule_hull, fill_rule_even_odd, fill_rule_non_zero}) {
                for (bool clipped : {false, true}) {
                    std::vector<coverage_span> plain, walked;
                    for (bool masked : {false, true}) {
                        r.set_mask_rasteriser(masked ? &mask : nullptr);
                        r.clip_to(clipped ? rect{3, 2, 97, 37} : rect{0, 0, -1, -1}, true);
                        r.begin_path();
                        r.move_to(shape.points[0]);
                        for (size_t i = 1; i < shape.points.size(); ++i)
                            r.line_to(shape.points[i]);
                        (masked ? walked : plain) = fill_spans(r, false, rule);
                    }
                    ASSERT_EQ(plain.size(), walked.size()) << shape.name << " oversampling " << oversampling;
                    for (size_t k = 0; k < plain.size(); ++k) {
                        const coverage_span &p = plain[k], &w = walked[k];
                        ASSERT_TRUE(p.x0 == w.x0 && p.x1 == w.x1 && p.row == w.row && p.coverage == w.coverage)
                            << shape.name << " span " << k << " oversampling " << oversampling << " rule " << rule
                            << " clipped " << clipped;
                    }
                    total += plain.size();
                }
            }
        }
    }
    EXPECT_GT(total, 1000u);
}

// A comb of thin slanted teeth puts thousands of crossings on each row: runs are cut
// short to bound the positions they keep, down to one row at a time.
TEST(rasteriser_paths_agree, rows_with_many_crossings)
{
    for (int32_t teeth : {1000, 3000}) {
        rasteriser r(120, 40, rasteriser_options{});
        rasteriser mask(120, 40, rasteriser_options{});
        mask.begin_path();
        mask.add_rounded_rect({-1e4, -1}, {2e4, 42}, {0, 0}, 0);
        mask.finish_mask_path();
        std::vector<coverage_span> plain, walked;
        for (bool masked : {false, true}) {
            r.set_mask_rasteriser(masked ? &mask : nullptr);
            r.begin_path();
            double step = 110.0 / teeth;
            r.move_to({5, 30});
            for (int32_t i = 0; i < teeth; ++i) {
                r.line_to({5 + (i + 0.3) * step, 5.3});
                r.line_to({5 + (i + 1) * step, 30});
            }
            (masked ? walked : plain) = fill_spans(r, false, fill_rule_non_zero);
        }
        ASSERT_EQ(plain.size(), walked.size()) << teeth;
        EXPECT_FALSE(plain.empty());
        for (size_t k = 0; k < plain.size(); ++k)
            ASSERT_TRUE(plain[k].x0 == walked[k].x0 && plain[k].x1 == walked[k].x1 &&
                        plain[k].coverage == walked[k].coverage)
                << teeth << " teeth, span " << k;
    }
}

// Fills hand their coverage runs straight to the painter; the spans of fill_row through
// the span dispatch are the plain form. The target is narrower than the rasteriser, so
// the cut to the target's width is exercised too.
TEST(rasteriser_paths_agree, fills_paint_what_their_spans_paint)
{
    build_colour_tables();
    for (bool subpixel : {false, true}) {
        for (int32_t oversampling : {1, 4, 16}) {
            rasteriser_options options;
            options.oversampling = oversampling;
            rasteriser r(120, 80, options);
            image direct, plain;
            uint32_t background = 0xFF405060u;
            direct.resize(100, 80, background);
            plain.resize(100, 80, background);
            target_view direct_view{&direct}, plain_view{&plain};
            paint_state paint;
            span_painter painter = subpixel ? channel_span_painter : solid_span_painter;
            for (int32_t i = 0; i < 120; ++i) {
                uint32_t rule = uint32_t(i % 3);
                r.clip_to(i % 7 == 0 ? rect{7, 5, 101, 63} : rect{0, 0, -1, -1}, true);
                paint.value = (i % 2 ? 0xFF000000u : 0x90000000u) | (uint32_t(0x10203 * (i + 1)) & 0xFFFFFFu);
                for (bool spans : {false, true}) {
                    random_source shape{uint64_t(77 * oversampling + i)};
                    r.begin_path();
                    add_shape(r, shape, i);
                    if (spans) {
                        for (const coverage_span& s : fill_spans(r, subpixel, rule))
                            dispatch_span(&r, s, plain_view, paint, painter);
                    } else if (subpixel) {
                        r.close_path();  // as fill_spans closes it; the sub-pixel fill does not
                        r.fill_path_subpixel(direct_view, paint, rule);
                    } else {
                        r.fill_path_solid(direct_view, paint, rule);
                    }
                }
            }
            for (int32_t y = 0; y < 80; ++y)
                for (int32_t x = 0; x < 100; ++x)
                    ASSERT_EQ(direct.at(x, y), plain.at(x, y))
                        << x << ", " << y << " oversampling " << oversampling << " subpixel " << subpixel;
        }
    }
}

// Text the plain way: every glyph's outline added and filled where it stands.
void draw_text_plain(rasteriser& r, const font_face& face, const char* text, point2& origin,
                     const glyph_run_options& o, target_view& view, paint_state& paint)
{
    double s = face.em_scale();
    const double* t = o.transform;
    matrix3 m = matrix3{{s * o.size_x, 0, 0, s * o.size_x * o.slant, s * o.size_y, 0, 0, 0, 1}} *
                matrix3{{t[0], t[1], 0, t[2], t[3], 0, 0, 0, 1}};
    int32_t previous = o.previous_character;
    for (const char* c = text; *c; ++c) {
        int32_t index = face.glyph_index(*c);
        const glyph_outline* g = face.glyph(index == -1 ? face.glyph_index('?') : index);
        if (!g)
            continue;
        double k = face.kerning(previous, *c);
        previous = *c;
        m.m[6] = origin.x + k * m.m[0];
        m.m[7] = origin.y + k * m.m[1];
        r.begin_path();
        r.add_glyph_outline(*g, m, -1, nullptr);
        if (o.subpixel)
            r.fill_path_subpixel(view, paint, uint32_t(o.fill_rule));
        else
            r.fill_path_solid(view, paint, uint32_t(o.fill_rule));
        origin.x += (k + g->advance) * m.m[0];
        origin.y += (k + g->advance) * m.m[1];
    }
}

// Text the rasteriser's own way: from kept glyphs where it keeps them.
void draw_text_kept(rasteriser& r, const font_face& face, const char* text, point2& origin,
                    const glyph_run_options& o, target_view& view, paint_state& paint)
{
    if (o.subpixel)
        r.fill_text_subpixel(face, text_ref::from_chars(text, -1), origin, o, view, paint);
    else
        r.fill_text_grayscale(face, text_ref::from_chars(text, -1), origin, o, view, paint);
}

font_face& test_face()
{
    static font_face face;
    if (face.glyph_count() == 0) {
        std::vector<uint8_t> bytes = test_font::standard().file();
        memory_stream source(bytes.data(), int32_t(bytes.size()));
        EXPECT_TRUE(face.load(source));
    }
    return face;
}

// Kept glyph edges are only offset where a glyph is drawn again; glyphs at a fractional
// y, or reaching the clip, are built the plain way, and kept coverage is not used under
// a mask. Either way the pixels are those of glyphs built outline by outline.
TEST(rasteriser_paths_agree, text_from_kept_glyphs_matches_glyphs_built_in_place)
{
    build_colour_tables();
    font_face& face = test_face();
    struct text_case {
        point2 origin;
        double size;
        double slant;
        bool subpixel;
        int32_t oversampling;
        bool clipped;
        bool masked;  // the last time only
    } cases[] = {
        {{10.3, 20}, 14, 0, false, 16, false, false},  {{10.3, 20}, 14, 0, true, 16, false, false},
        {{3.7, 70}, 37.5, 0, false, 16, false, false}, {{5.25, 30.5}, 14, 0, false, 16, false, false},
        {{-3.2, 8}, 20, 0, false, 16, false, false},   {{150.6, 98}, 20, 0, true, 16, false, false},
        {{20.9, 40}, 16, 0.3, false, 4, false, false}, {{20.9, 40}, 9, 0, false, 1, false, false},
        {{20.9, 40}, 12, 0, false, 0, false, false},   {{12.1, 30}, 22, 0, false, 16, true, false},
        {{12.1, 30}, 22, 0, false, 16, false, true},   {{12.1, 30}, 22, 0, true, 16, false, true},
    };
    for (const text_case& c : cases) {
        rasteriser_options options;
        options.oversampling = c.oversampling;
        image kept, plain;
        uint32_t background = 0xFF204060u;
        kept.resize(200, 100, background);
        plain.resize(200, 100, background);
        target_view kept_view{&kept}, plain_view{&plain};
        paint_state paint;
        paint.value = 0xC0F0E0D0u;
        glyph_run_options o;
        o.size_x = o.size_y = c.size;
        o.slant = c.slant;
        o.subpixel = c.subpixel;
        const char* text = "AVCA?ZVA";
        // Edges are kept the second time a glyph comes, its coverage at a phase the
        // third time, and it is painted from that coverage from the fourth time on.
        for (int32_t pass = 0; pass < 4; ++pass) {
            rasteriser a(200, 100, options), b(200, 100, options), mask(200, 100, options);
            if (c.clipped) {
                a.clip_to({30, 25, 120, 60}, true);
                b.clip_to({30, 25, 120, 60}, true);
            }
            if (c.masked && pass == 3) {
                mask.begin_path();
                mask.add_ellipse({60, 45}, {30, 20});
                mask.finish_mask_path();
                a.set_mask_rasteriser(&mask);
                b.set_mask_rasteriser(&mask);
            }
            point2 at{c.origin.x + 7 * pass, c.origin.y + 2 * pass}, plain_at = at;
            draw_text_kept(a, face, text, at, o, kept_view, paint);
            draw_text_plain(b, face, text, plain_at, o, plain_view, paint);
            EXPECT_EQ(at.x, plain_at.x);
            // The path left behind is the last glyph's, whichever way it was painted.
            EXPECT_EQ(a.edges().count, b.edges().count);
            EXPECT_EQ(a.vertices().count, b.vertices().count);
            EXPECT_EQ(a.pending(), b.pending());
        }
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x)
                ASSERT_EQ(kept.at(x, y), plain.at(x, y))
                    << x << ", " << y << " size " << c.size << " oversampling " << c.oversampling;
    }
}

// Kept text on a target narrower than the rasteriser, in a colour whose blend tables
// are made (as a frame of text makes them): glyphs across the target's edges are
// painted from kept coverage, cut there, as built in place.
TEST(rasteriser_paths_agree, kept_text_cut_at_the_target_edges)
{
    build_colour_tables();
    font_face& face = test_face();
    paint_state paint;
    paint.value = 0xFF182838u;
    colour_blend_tables tables;
    ASSERT_TRUE(find_colour_blend_tables(paint.value, 1 << 20, tables));
    for (bool subpixel : {false, true}) {
        image kept, plain;
        uint32_t background = 0xFFE0E8F0u;
        kept.resize(150, 120, background);
        plain.resize(150, 120, background);
        target_view kept_view{&kept}, plain_view{&plain};
        glyph_run_options o;
        o.size_x = o.size_y = 14;
        o.subpixel = subpixel;
        rasteriser a(200, 120, rasteriser_options{}), b(200, 120, rasteriser_options{});
        const char* text = "AVCA?ZVA";
        // Lines a pixel further right each time: a glyph's right end meets every column
        // about the edge, and from the fourth line on glyphs are painted from coverage.
        for (int32_t line = 0; line < 11; ++line) {
            for (double x : {-6.4, 130.3}) {
                point2 at{x + line, 12.0 + 10 * line}, plain_at = at;
                draw_text_kept(a, face, text, at, o, kept_view, paint);
                draw_text_plain(b, face, text, plain_at, o, plain_view, paint);
            }
        }
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 150; ++x)
                ASSERT_EQ(kept.at(x, y), plain.at(x, y)) << x << ", " << y << " subpixel " << subpixel;
    }
}

// Real glyphs with many curves, the same text on many lines at whole-pixel offsets and
// a few fractional ones, across the powers of two of x, on whole rows and on rows with
// the fraction of y text centred in a box has (one fraction in value, several in bits
// as y crosses powers of two): each glyph is painted from kept coverage many times,
// always bit for bit as built in place.
TEST(rasteriser_paths_agree, kept_text_matches_on_a_page_of_real_glyphs)
{
    std::ifstream file("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    font_face face;
    memory_stream source(bytes.data(), int32_t(bytes.size()));
    if (bytes.empty() || !face.load(source))
        GTEST_SKIP() << "NotoSans-Regular.ttf (Debian fonts-noto-core) is not installed";
    build_colour_tables();
    const char* text = "The quick brown fox jumps over the lazy dog 1.e4 e5 @&%$#QWgjy";
    for (double fraction_y : {0.0, 0.87224669603524774}) {
        for (bool subpixel : {false, true}) {
            for (int32_t oversampling : {16, 4}) {
                rasteriser_options options;
                options.oversampling = oversampling;
                rasteriser a(1100, 250, options), b(1100, 250, options);
                image kept, plain;
                uint32_t background = 0xFFF0F0F0u;
                kept.resize(1100, 250, background);
                plain.resize(1100, 250, background);
                target_view kept_view{&kept}, plain_view{&plain};
                paint_state paint;
                paint.value = 0xFF101010u;
                glyph_run_options o;
                o.size_x = o.size_y = 14;
                o.subpixel = subpixel;
                for (int32_t i = 0; i < 40; ++i) {
                    point2 at{2.0 + (i % 3) * 300 + (i % 4) * 0.375 + (i % 5) * 3,
                              5.0 + (i / 3) * 18 + fraction_y};
                    point2 plain_at = at;
                    draw_text_kept(a, face, text, at, o, kept_view, paint);
                    draw_text_plain(b, face, text, plain_at, o, plain_view, paint);
                }
                int64_t differing = 0;
                for (int32_t y = 0; y < 250; ++y)
                    for (int32_t x = 0; x < 1100; ++x)
                        differing += kept.at(x, y) != plain.at(x, y);
                EXPECT_EQ(differing, 0) << "subpixel " << subpixel << " oversampling " << oversampling
                                        << " y fraction " << fraction_y;
            }
        }
    }
}

// A glyph across a power of two of x is kept for its one x: drawn there again on other
// whole-pixel rows it is painted from kept coverage, and a pixel to the right (or a
// fraction) it is not; always as built in place.
TEST(rasteriser_paths_agree, text_across_a_power_of_two_matches_glyphs_built_in_place)
{
    build_colour_tables();
    font_face& face = test_face();
    const char* text = "AVAZVA";
    for (bool subpixel : {false, true}) {
        image kept, plain;
        uint32_t background = 0xFF204060u;
        kept.resize(400, 200, background);
        plain.resize(400, 200, background);
        target_view kept_view{&kept}, plain_view{&plain};
        paint_state paint;
        paint.value = 0xFFF0E0D0u;
        glyph_run_options o;
        o.size_x = o.size_y = 17;
        o.subpixel = subpixel;
        rasteriser a(400, 200, rasteriser_options{}), b(400, 200, rasteriser_options{});
        const point2 origins[] = {{120.3, 20}, {120.3, 45}, {120.3, 70}, {121.3, 95}, {120.3, 120},
                                  {120.55, 145}, {250.7, 20}, {250.7, 70}, {250.7, 120}, {250.7, 170}};
        for (point2 origin : origins) {
            point2 at = origin, plain_at = origin;
            draw_text_kept(a, face, text, at, o, kept_view, paint);
            draw_text_plain(b, face, text, plain_at, o, plain_view, paint);
        }
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 400; ++x)
                ASSERT_EQ(kept.at(x, y), plain.at(x, y)) << x << ", " << y << " subpixel " << subpixel;
    }
}

// Text drawn under an empty clip (a widget painted outside the part being repainted)
// paints nothing and keeps nothing: drawn there again under the whole target, every
// glyph shows, as built in place.
TEST(rasteriser_paths_agree, text_drawn_under_an_empty_clip_keeps_no_coverage)
{
    build_colour_tables();
    font_face& face = test_face();
    for (double y : {30.0, 30.375}) {
        for (bool subpixel : {false, true}) {
            image kept, plain;
            uint32_t background = 0xFFFFFFFFu;
            kept.resize(200, 60, background);
            plain.resize(200, 60, background);
            target_view kept_view{&kept}, plain_view{&plain};
            paint_state paint;
            paint.value = 0xFF000000u;
            glyph_run_options o;
            o.size_x = o.size_y = 15 + (y - 30) + subpixel;
            o.subpixel = subpixel;
            rasteriser a(200, 60, rasteriser_options{}), b(200, 60, rasteriser_options{});
            a.clip_to({0, 0, 200, 60}, true);
            a.clip_to({300, 0, 310, 10}, false);
            for (int32_t pass = 0; pass < 4; ++pass) {
                point2 at{10.25, y};
                draw_text_kept(a, face, "AVCA?Z", at, o, kept_view, paint);
            }
            a.clip_to({0, 0, 200, 60}, true);
            point2 at{10.25, y}, plain_at = at;
            draw_text_kept(a, face, "AVCA?Z", at, o, kept_view, paint);
            draw_text_plain(b, face, "AVCA?Z", plain_at, o, plain_view, paint);
            for (int32_t row = 0; row < 60; ++row)
                for (int32_t x = 0; x < 200; ++x)
                    ASSERT_EQ(kept.at(x, row), plain.at(x, row)) << x << ", " << row << " y " << y;
        }
    }
}

// Text in more sizes than the glyph cache holds, drawn in a skewed random order: glyphs
// and coverage leave the cache and their slots take other glyphs while text is drawn,
// and every line is still painted as built in place.
TEST(rasteriser_paths_agree, kept_text_matches_while_the_cache_evicts)
{
    build_colour_tables();
    font_face& face = test_face();
    glyph_cache::of_this_thread().clear();
    random_source rnd{11};
    rasteriser a(90, 40, rasteriser_options{}), b(90, 40, rasteriser_options{});
    uint32_t background = 0xFFE8E0D0u;
    image kept, plain;
    target_view kept_view{&kept}, plain_view{&plain};
    paint_state paint;
    paint.value = 0xFF202830u;
    // 520 sizes of five glyphs each: more keys than the cache has glyph slots.
    for (int32_t draw = 0; draw < 4000; ++draw) {
        double pick = rnd.next(0, 1);
        int32_t size_index = int32_t(pick * pick * 520);
        glyph_run_options o;
        o.size_x = o.size_y = 8 + size_index * 0.03125;
        o.subpixel = draw % 3 == 0;
        kept.resize(90, 40, background);
        plain.resize(90, 40, background);
        point2 at{4 + (size_index % 7) * 0.25, 10 + (draw % 2) * 3 + 0.6}, plain_at = at;
        draw_text_kept(a, face, "AVC?Z", at, o, kept_view, paint);
        draw_text_plain(b, face, "AVC?Z", plain_at, o, plain_view, paint);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 90; ++x)
                ASSERT_EQ(kept.at(x, y), plain.at(x, y)) << x << ", " << y << " draw " << draw;
    }
    EXPECT_EQ(glyph_cache::of_this_thread().glyph_count(), glyph_cache::max_glyphs);
    glyph_cache::of_this_thread().clear();
}

// A face read again with other outlines draws the new ones, not the glyphs kept of the
// old ones.
TEST(rasteriser_paths_agree, kept_glyphs_follow_a_face_read_again)
{
    build_colour_tables();
    test_font changed = test_font::standard();
    // The triangle's glyph made empty: its location entry moved up to the next one.
    std::vector<uint8_t>& loca = changed.tables["loca"].data;
    std::copy(loca.begin() + 8, loca.begin() + 12, loca.begin() + 4);
    std::vector<uint8_t> first = test_font::standard().file(), second = changed.file();
    font_face face;
    memory_stream source(first.data(), int32_t(first.size()));
    ASSERT_TRUE(face.load(source));
    image target;
    uint32_t black = 0xFF000000u;
    target.resize(60, 40, black);
    target_view view{&target};
    paint_state paint;
    paint.value = 0xFFFFFFFFu;
    glyph_run_options o;
    o.size_x = o.size_y = 30;
    rasteriser r(60, 40, rasteriser_options{});
    // Font y runs down the target here: the triangle's base lies along y = 5. Drawn
    // four times, the glyph is painted from kept coverage the last time.
    point2 origin;
    for (int32_t pass = 0; pass < 4; ++pass) {
        origin = {10, 5};
        r.fill_text_grayscale(face, text_ref::from_chars("A", -1), origin, o, view, paint);
    }
    EXPECT_EQ(target.at(18, 10), 0xFFFFFFFFu);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x)
            target.at(x, y) = black;
    memory_stream again(second.data(), int32_t(second.size()));
    ASSERT_TRUE(face.load(again));
    origin = {10, 5};
    r.fill_text_grayscale(face, text_ref::from_chars("A", -1), origin, o, view, paint);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x)
            ASSERT_EQ(target.at(x, y), black) << x << ", " << y;
}

TEST(rasteriser_paths_agree, solid_painter_matches_the_per_pixel_blend)
{
    build_colour_tables();
    random_source rnd{7};
    for (int32_t length : {1, 3, 4, 7, 8, 47, 48, 200}) {
        for (int32_t trial = 0; trial < 40; ++trial) {
            image target;
            uint32_t grey = 0xFF808080u;
            target.resize(220, 2, grey);
            std::vector<uint32_t> expected(220);
            // Runs of 1 to 9 pixels of three colours that come back, as a translucent fill
            // over the background or earlier shapes meets them: the painter reuses a
            // run's blended pixel.
            uint32_t colours[3];
            for (uint32_t& c : colours)
                c = 0xFF000000u | uint32_t(rnd.next(0, 0xFFFFFF));
            for (int32_t x = 0; x < 220;) {
                uint32_t d = colours[int32_t(rnd.next(0, 3))];
                for (int32_t run = int32_t(rnd.next(1, 10)); run > 0 && x < 220; --run)
                    target.at(x++, 0) = d;
            }
            paint_state paint;
            paint.value = uint32_t(rnd.next(0, 256)) << 24 | uint32_t(rnd.next(0, 0xFFFFFF));
            paint.coverage = uint8_t(trial % 3 == 0 ? 255 : rnd.next(0, 256));
            // Twice with one colour and weight: long spans over many colour changes take the
            // kept tables the second time.
            for (int32_t pass = 0; pass < 2; ++pass) {
                uint32_t a = ((uint32_t(paint.coverage) + 1) * (paint.value >> 24)) >> 8;
                auto blend = [a](uint32_t d, uint32_t s) {
                    if (a == 255)
                        return s;
                    auto channel = [&](int32_t shift) {
                        return uint32_t(blend_linear(uint8_t(d >> shift), uint8_t(s >> shift), a)) << shift;
                    };
                    return 0xFF000000u | channel(16) | channel(8) | channel(0);
                };
                for (int32_t x = 0; x < 220; ++x) {
                    uint32_t d = target.at(x, 0);
                    expected[x] = x < 5 || x >= 5 + length ? d : blend(d, paint.value);
                }
                target_view view{&target};
                solid_span_painter(view, paint, 5, 5 + length, 0);
                for (int32_t x = 0; x < 220; ++x)
                    ASSERT_EQ(target.at(x, 0), expected[x]) << "x " << x << " length " << length << " pass " << pass;
            }
        }
    }
}

}  // namespace
}  // namespace tessel
