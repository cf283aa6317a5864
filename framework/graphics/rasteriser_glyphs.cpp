// Glyph fills: TrueType contours (quadratic, with implied on-curve midpoints between
// two control points) turned into rasteriser paths and filled or stroked glyph by glyph.
#include "framework/graphics/rasteriser.h"

#include "framework/core/text_ref.h"
#include "framework/core/utf8_iterator.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"

#include <cmath>
#include <cstdlib>

namespace tessel {

void rasteriser::add_glyph_outline(const glyph_outline& glyph, const matrix3& m, int32_t part,
                                   array<int32_t>* contours)
{
    int32_t counter = -1;
    for (int32_t ci = 0; ci < glyph.contours.count; ++ci) {
        const glyph_contour& contour = glyph.contours[ci];
        if (ci == 0 || contour.starts_part)
            ++counter;
        int32_t n = contour.point_count, first = contour.first_point;
        if (n <= 0 || (part >= 0 && counter != part))
            continue;
        if (first < 0 || first + n > glyph.points.count || first + n > glyph.on_curve.count)
            continue;
        if (contours)
            contours->push(ci);
        int32_t start = 0;
        while (start < n && !glyph.on_curve[first + start])
            ++start;
        if (start == n)
            start = 0;  // no point on the curve: the first one stands in for one
        auto point = [&](int32_t i) {
            const glyph_point& p = glyph.points[first + i];
            return m.map({double(p.x), double(p.y)});
        };
        auto on = [&](int32_t i) { return i == start || glyph.on_curve[first + i] != 0; };
        move_to(point(start), false);
        int32_t previous = start;
        for (int32_t visit = 1; visit <= n; ++visit) {
            int32_t i = (start + visit) % n;
            point2 p = point(i);
            if (on(i)) {
                if (on(previous))
                    line_to(p, false);
                else
                    quad_to(point(previous), p, false);
            } else if (!on(previous)) {
                point2 c = point(previous);
                quad_to(c, {(c.x + p.x) / 2, (c.y + p.y) / 2}, false);
            } else if (visit == n) {
                line_to(p, false);
            }
            previous = i;
        }
    }
}

void rasteriser::draw_text(const font_face& font, const text_ref& text, point2& origin,
                           const glyph_run_options& options, target_view& view, paint_state& paint, glyph_paint how,
                           double outline_width)
{
    double s = font.em_scale();
    matrix3 m{{s * options.size_x, 0, 0, how == glyph_paint::outline ? 0 : s * options.size_x * options.slant,
               s * options.size_y, 0, 0, 0, 1}};
    if (options.flip) {
        m.m[4] = -m.m[4];
        origin.y = m_pixel_height - origin.y;
    }
    const double* t = options.transform;
    m = m * matrix3{{t[0], t[1], 0, t[2], t[3], 0, 0, 0, 1}};
    auto snap = [&](double v) { return options.snap ? std::floor(v + 0.5) : v; };
    origin = {snap(origin.x), snap(origin.y)};
    if (options.baseline_from_line_bottom) {
        double lift = font.line_gap() * 0.5 + std::abs(font.descent());
        origin.x += snap(m.m[3] * lift);
        origin.y += snap(m.m[4] * lift);
    }
    int32_t previous = options.previous_character;
    for (utf8_iterator it = utf8_iterator::begin(text.text, text.length); !it.at_end(); it.advance()) {
        int32_t character = it.code_point;
        int32_t index = font.glyph_index(character);
        if (index == -1)
            index = font.glyph_index('?');
        const glyph_outline* glyph = font.glyph(index);
        if (!glyph)
            continue;
        double k = font.kerning(previous, character);
        previous = character;
        m.m[6] = origin.x + k * m.m[0];
        m.m[7] = origin.y + k * m.m[1];
        begin_path();
        add_glyph_outline(*glyph, m, -1, nullptr);
        uint32_t rule = uint32_t(options.fill_rule);
        if (how == glyph_paint::subpixel) {
            fill_path_subpixel(view, paint, rule);
        } else if (how == glyph_paint::grayscale) {
            fill_path_solid(view, paint, rule);
        } else {
            stroke_path_solid(view, paint, outline_width);
            clear_pending();
        }
        origin.x += (k + glyph->advance) * m.m[0];
        origin.y += (k + glyph->advance) * m.m[1];
    }
}

void rasteriser::fill_text_subpixel(const font_face& font, const text_ref& text, point2& origin,
                                    const glyph_run_options& options, target_view& view, paint_state& paint)
{
    draw_text(font, text, origin, options, view, paint, glyph_paint::subpixel, 0);
}

void rasteriser::fill_text_grayscale(const font_face& font, const text_ref& text, point2& origin,
                                     const glyph_run_options& options, target_view& view, paint_state& paint)
{
    draw_text(font, text, origin, options, view, paint, glyph_paint::grayscale, 0);
}

void rasteriser::stroke_text_outline(const font_face& font, const text_ref& text, point2& origin,
                                     const glyph_run_options& options, target_view& view, paint_state& paint,
                                     double outline_width)
{
    draw_text(font, text, origin, options, view, paint, glyph_paint::outline, outline_width);
}

}  // namespace tessel
