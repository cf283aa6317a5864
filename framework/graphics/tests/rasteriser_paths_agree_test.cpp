// The fast paths of the fills and painters against the plain forms they stand for:
// unmasked fills (one signed step per crossing) against the same fills through a mask
// that clips nothing (interval by interval), and the solid painter against the
// per-pixel linear-light blend.
#include "framework/graphics/rasteriser.h"

#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Grayscale fills hand their runs straight to the painter; the spans of fill_row through
// the span dispatch are the plain form. The target is narrower than the rasteriser, so
// the cut to the target's width is exercised too.
TEST(rasteriser_paths_agree, grayscale_fills_paint_what_their_spans_paint)
{
    build_colour_tables();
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
        for (int32_t i = 0; i < 120; ++i) {
            uint32_t rule = uint32_t(i % 3);
            r.clip_to(i % 7 == 0 ? rect{7, 5, 101, 63} : rect{0, 0, -1, -1}, true);
            paint.value = (i % 2 ? 0xFF000000u : 0x90000000u) | (uint32_t(0x10203 * (i + 1)) & 0xFFFFFFu);
            for (bool spans : {false, true}) {
                random_source shape{uint64_t(77 * oversampling + i)};
                r.begin_path();
                add_shape(r, shape, i);
                if (spans) {
                    for (const coverage_span& s : fill_spans(r, false, rule))
                        dispatch_span(&r, s, plain_view, paint, solid_span_painter);
                } else {
                    r.fill_path_solid(direct_view, paint, rule);
                }
            }
        }
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 100; ++x)
                ASSERT_EQ(direct.at(x, y), plain.at(x, y)) << x << ", " << y << " oversampling " << oversampling;
    }
}

TEST(rasteriser_paths_agree, solid_painter_matches_the_per_pixel_blend)
{
    build_colour_tables();
    random_source rnd{7};
    for (int32_t length : {1, 3, 47, 48, 200}) {
        for (int32_t trial = 0; trial < 40; ++trial) {
            image target;
            uint32_t grey = 0xFF808080u;
            target.resize(220, 2, grey);
            std::vector<uint32_t> expected(220);
            for (int32_t x = 0; x < 220; ++x)
                target.at(x, 0) = 0xFF000000u | uint32_t(rnd.next(0, 0xFFFFFF));
            paint_state paint;
            paint.value = uint32_t(rnd.next(0, 256)) << 24 | uint32_t(rnd.next(0, 0xFFFFFF));
            paint.coverage = uint8_t(trial % 3 == 0 ? 255 : rnd.next(0, 256));
            // Twice with one colour and weight: long spans take the kept tables the second time.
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
