// Glyph fills: TrueType contours (quadratic, with implied on-curve midpoints between
// two control points) turned into rasteriser paths and filled or stroked glyph by glyph.
#include "framework/graphics/rasteriser.h"

#include "framework/core/text_ref.h"
#include "framework/core/utf8_iterator.h"
#include "framework/graphics/colour_blend_tables.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_cache.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/solid_blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessel {

// Glyphs drawn again come from the thread's glyph cache: a glyph's fill edges are kept
// as they come out at one placement, the glyph's translation a whole number of pixels
// (plus the fraction of its y) away from the origin. Any other placement whose y has the
// same fraction moves the rows by whole sample rows and x by the difference, so drawing
// the glyph again only offsets these; the edges keep x in doubles so that offsetting
// rounds once, as building the glyph there would. The coverage runs of a kept glyph are
// kept per fractional x in one binade of x (or for one x, for a glyph across a power of
// two), and the glyph drawn there again is painted from them.

namespace {

// The contour that add_glyph_outline adds last, with the font points at which the path
// then ends and its last control point.
bool last_contour_end(const glyph_outline& glyph, glyph_point& current, glyph_point& control)
{
    bool found = false;
    for (int32_t ci = 0; ci < glyph.contours.count; ++ci) {
        const glyph_contour& contour = glyph.contours[ci];
        int32_t n = contour.point_count, first = contour.first_point;
        if (n <= 0 || first < 0 || first + n > glyph.points.count || first + n > glyph.on_curve.count)
            continue;
        int32_t start = 0;
        while (start < n && !glyph.on_curve[first + start])
            ++start;
        if (start == n)
            start = 0;
        // The closing visit returns to the start: a line from an on-curve point (the
        // start itself is the control then), a curve from an off-curve one.
        int32_t previous = (start + n - 1) % n;
        bool previous_on = previous == start || glyph.on_curve[first + previous] != 0;
        current = glyph.points[first + start];
        control = previous_on ? current : glyph.points[first + previous];
        found = true;
    }
    return found;
}

// The whole rows from a kept glyph's placement to where the matrix puts it; taken
// from the whole parts, as the placement's y (whole part plus fraction) may be rounded.
double kept_shift_y(const kept_glyph& k, const matrix3& m)
{
    return std::floor(m.m[7]) - k.whole_y;
}

}  // namespace

kept_glyph* rasteriser::find_kept_glyph(const font_face& font, int32_t index, const glyph_outline& glyph,
                                        const matrix3& m)
{
    const double* g = m.m;
    const double* own = m_matrix.m;
    bool identity = own[0] == 1 && own[1] == 0 && own[2] == 0 && own[3] == 0 && own[4] == 1 && own[5] == 0 &&
                    own[6] == 0 && own[7] == 0 && own[8] == 1;
    if (!identity || m_sample_width < 1 || font.serial() == 0 || g[2] != 0 || g[5] != 0 || g[8] != 1)
        return nullptr;
    if (!(std::fabs(g[6]) < 16777216.0) || !(std::fabs(g[7]) < 16777216.0))
        return nullptr;
    glyph_key key;
    key.face = font.serial();
    key.index = index;
    key.oversampling = m_options.oversampling;
    key.m[0] = g[0];
    key.m[1] = g[1];
    key.m[2] = g[3];
    key.m[3] = g[4];
    key.phase_y = g[7] - std::floor(g[7]);
    key.flatness = m_options.flatness;
    glyph_cache& cache = glyph_cache::of_this_thread();
    bool found = false;
    kept_glyph& k = cache.glyph_slot(key, found);
    // Edges are kept the second time a glyph comes: text drawn at a new fraction of y
    // every frame does not pay for keeping them.
    if (!found)
        return nullptr;
    if (k.state == kept_glyph::seen) {
        k.state = keep_glyph(k, glyph) ? kept_glyph::kept : kept_glyph::unfit;
        cache.glyph_filled(k);
    }
    if (k.state != kept_glyph::kept)
        return nullptr;
    double dx = g[6] - k.placement.x, dy = kept_shift_y(k, m);
    double f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    // Only a glyph well inside the clip: there no edge is cut, and no curve piece lies
    // outside, so the plain way would build these same edges. Compared in doubles: an
    // empty clip keeps its ends at the int32 limits, and nothing is inside it.
    if (k.segments.count > 0 &&
        !(k.bbox[0] + dx >= m_clip.x0 + 1.0 && k.bbox[2] + dx <= m_clip.x1 - 1.0 &&
          (k.bbox[1] + dy) * f >= m_clip.y0 + 1.0 && (k.bbox[3] + dy) * f <= m_clip.y1 - 1.0))
        return nullptr;
    return &k;
}

void rasteriser::add_kept_edges(const kept_glyph& k, const matrix3& m)
{
    double dx = m.m[6] - k.placement.x, dy = kept_shift_y(k, m);
    double f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    int32_t shift = int32_t(dy * f);
    for (int32_t i = 0; i + 1 < k.segments.count; i += 2) {
        point2 a = k.segments[i], b = k.segments[i + 1];
        record_segment({a.x + dx, a.y + dy}, {b.x + dx, b.y + dy});
    }
    m_edges.grow(m_edges.count + k.edges.count);
    for (const kept_edge& e : k.edges)
        m_edges.push({e.first_row + shift, e.end_row + shift, float(e.x + dx), e.dx, e.winding});
    if (k.edges.count > 0) {
        m_first_row = std::min(m_first_row, k.first_row + shift);
        m_end_row = std::max(m_end_row, k.end_row + shift);
    }
    if (k.has_contour) {
        m_current = m_subpath_start = m.map({double(k.current.x), double(k.current.y)});
        m_last_control = m.map({double(k.control.x), double(k.control.y)});
        m_subpath_open = 1;
    }
}

bool rasteriser::add_kept_glyph(const font_face& font, int32_t index, const glyph_outline& glyph, const matrix3& m)
{
    kept_glyph* k = find_kept_glyph(font, index, glyph, m);
    if (!k)
        return false;
    add_kept_edges(*k, m);
    return true;
}

bool rasteriser::fill_kept_glyph(const font_face& font, int32_t index, const glyph_outline& glyph, const matrix3& m,
                                 uint32_t rule, bool subpixel, target_view& view, paint_state& paint, bool& painted)
{
    painted = false;
    if (!subpixel && m_options.oversampling == 0)
        return false;  // aliased spans keep fractional ends
    if (m_mask && m_mask->m_edges.count > 0)
        return false;  // the coverage depends on the mask
    kept_glyph* k = find_kept_glyph(font, index, glyph, m);
    if (!k) {
        // Not kept (yet), or not wholly inside the clip: built in place.
        begin_path();
        add_glyph_outline(glyph, m, -1, nullptr);
        if (subpixel)
            fill_path_subpixel(view, paint, rule);
        else
            fill_path_solid(view, paint, rule);
        return true;
    }
    if (k->segments.count == 0)
        return false;
    // Runs are kept per fractional x and per binade of the glyph's columns: moved by
    // whole pixels within one binade, every float crossing position moves by exactly
    // that many pixels (the float grid there is finer than a pixel and moves onto
    // itself), so the coverage is the same. A glyph across a power of two sees two
    // grids, so its runs are kept for its one x only: there its edges, and so its
    // coverage, are the same at every whole-pixel y.
    double x = std::floor(m.m[6]);
    double phase = m.m[6] - x;
    double left = k->bbox[0] + (m.m[6] - k->placement.x) - 0.5, right = k->bbox[2] + (m.m[6] - k->placement.x) + 0.5;
    if (!(left > 0))
        return false;
    int32_t binade = std::ilogb(left);
    int32_t only_x = binade != std::ilogb(right) ? int32_t(x) : INT32_MIN;
    glyph_cache& cache = glyph_cache::of_this_thread();
    coverage_key key;
    key.glyph = k;
    key.glyph_built = k->built;
    key.phase = phase;
    key.binade = binade;
    key.only_x = only_x;
    key.rule = rule;
    key.subpixel = subpixel;
    key.bgr = m_options.bgr_order;
    int32_t ix = int32_t(x), iy = int32_t(std::floor(m.m[7]));
    kept_coverage* found = cache.find_coverage(key);
    if (found && found->state == kept_coverage::too_large)
        return false;
    if (found && found->state == kept_coverage::kept) {
        // The target and the colour in locals: the painters' byte stores to the paint
        // state could otherwise alias them, and they would be read again for every run.
        const image& target = *view.target;
        int32_t width = target.width;
        uint32_t* pixels = target.pixels;
        int64_t stride = target.stride;
        uint32_t colour = paint.value;
        const coverage_run* runs = found->runs.data;
        int32_t count = found->runs.count;
        colour_blend_tables tables;
        bool use_tables = !subpixel && find_colour_blend_tables(colour, count, tables);
        if (use_tables && (colour >> 24) == 255 && count > 0 && found->runs_from + ix >= 0 &&
            found->runs_to + ix <= width) {
            // The common case: an opaque colour (the weight is the coverage) with its
            // tables, and every run inside the target, so none is cut or left out.
            for (int32_t i = 0; i < count; ++i) {
                const coverage_run& r = runs[i];
                uint32_t* p = pixels + int64_t(r.row + iy) * stride + (r.from + ix);
                int32_t n = r.to - r.from;
                uint32_t a = r.word >> 24;
                if (n == 1 && a != 255) {
                    tables.blend_one(p, a);
                } else if (n < solid_short_span) {
                    if (a == 255) {
                        for (int32_t k = 0; k < n; ++k)
                            p[k] = colour;
                    } else {
                        tables.blend(p, n, a);
                    }
                } else {
                    paint.coverage = uint8_t(a);
                    paint.channel_coverage = r.word;
                    solid_span_painter(view, paint, r.from + ix, r.to + ix, r.row + iy);
                }
            }
            paint.coverage = uint8_t(runs[count - 1].word >> 24);
            paint.channel_coverage = runs[count - 1].word;
            painted = true;
            return true;
        }
        bool any = false;
        uint32_t last_word = 0;
        for (int32_t i = 0; i < count; ++i) {
            const coverage_run& r = runs[i];
            int32_t from = r.from + ix, to = r.to + ix;
            from = from < 0 ? 0 : from;
            to = to > width ? width : to;
            if (from >= to)
                continue;
            any = true;
            last_word = r.word;
            if (!subpixel && to - from < solid_short_span) {
                uint32_t* p = pixels + int64_t(r.row + iy) * stride + from;
                uint32_t a = (((r.word >> 24) + 1) * (colour >> 24)) >> 8;
                if (!use_tables || a == 255) {
                    solid_blend_short(p, to - from, colour, r.word >> 24);
                    continue;
                }
                tables.blend(p, to - from, a);
                continue;
            }
            paint.coverage = uint8_t(r.word >> 24);
            paint.channel_coverage = r.word;
            if (subpixel)
                channel_span_painter(view, paint, from, to, r.row + iy);
            else
                solid_span_painter(view, paint, from, to, r.row + iy);
        }
        // The paint state ends as the painters leave it: with the last run's coverage.
        if (any) {
            paint.coverage = uint8_t(last_word >> 24);
            paint.channel_coverage = last_word;
        }
        painted = true;
        return true;
    }
    // Filled from the kept edges. The runs are kept the second time the glyph comes at
    // this phase: text that never comes back to a phase (moved by fractions of a pixel
    // frame after frame) does not pay for keeping them.
    bool keep = found != nullptr;
    kept_coverage& c = found ? *found : cache.add_coverage(key);
    c.runs.clear();
    begin_path();
    add_kept_edges(*k, m);
    m_run_sink = keep ? &c.runs : nullptr;
    m_run_x = ix;
    m_run_y = iy;
    if (subpixel)
        fill_path_subpixel(view, paint, rule);
    else
        fill_path_solid(view, paint, rule);
    m_run_sink = nullptr;
    if (keep) {
        c.state = c.runs.count > glyph_cache::max_coverage_runs ? kept_coverage::too_large : kept_coverage::kept;
        if (c.state == kept_coverage::too_large)
            c.runs.clear();
        c.runs.set_capacity(c.runs.count);  // an entry holds no more than its runs
        c.runs_from = INT32_MAX;
        c.runs_to = INT32_MIN;
        for (const coverage_run& r : c.runs) {
            c.runs_from = std::min(c.runs_from, r.from);
            c.runs_to = std::max(c.runs_to, r.to);
        }
        cache.coverage_filled(c);
    }
    return true;
}

// Builds the glyph's segments and edges at a placement that puts the glyph inside a
// scratch rasteriser of its own size, where nothing is clipped.
bool rasteriser::keep_glyph(kept_glyph& k, const glyph_outline& glyph)
{
    k.segments.clear();
    k.edges.clear();
    k.bbox[0] = k.bbox[1] = INFINITY;
    k.bbox[2] = k.bbox[3] = -INFINITY;
    k.first_row = INT32_MAX;
    k.end_row = INT32_MIN;
    k.has_contour = last_contour_end(glyph, k.current, k.control);
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (const glyph_point& p : glyph.points) {
        double x = k.key.m[0] * p.x + k.key.m[2] * p.y, y = k.key.m[1] * p.x + k.key.m[3] * p.y;
        lo[0] = std::min(lo[0], x);
        hi[0] = std::max(hi[0], x);
        lo[1] = std::min(lo[1], y);
        hi[1] = std::max(hi[1], y);
    }
    if (glyph.points.count == 0) {
        k.placement = {0, 0};
        k.whole_y = 0;
        return true;
    }
    if (!(hi[0] - lo[0] <= glyph_cache::max_glyph_size && hi[1] - lo[1] <= glyph_cache::max_glyph_size))
        return false;  // also when not finite
    k.whole_y = 2 - std::floor(lo[1]);
    k.placement = {2 - std::floor(lo[0]), k.whole_y + k.key.phase_y};
    int32_t width = int32_t(std::ceil(hi[0] + k.placement.x)) + 2;
    int32_t height = int32_t(std::ceil(hi[1] + k.placement.y)) + 2;
    rasteriser_options options = m_options;
    rasteriser scratch(width, height, options);
    scratch.m_segment_sink = &k.segments;
    scratch.begin_path();
    const double* l = k.key.m;
    matrix3 placed{{l[0], l[1], 0, l[2], l[3], 0, k.placement.x, k.placement.y, 1}};
    scratch.add_glyph_outline(glyph, placed, -1, nullptr);
    if (k.segments.count > 2 * glyph_cache::max_glyph_segments) {
        k.segments.release();
        return false;
    }
    double f = options.oversampling > 1 ? options.oversampling : 1;
    for (int32_t i = 0; i + 1 < k.segments.count; i += 2) {
        point2 from = k.segments[i], to = k.segments[i + 1];
        k.bbox[0] = std::min(k.bbox[0], std::min(from.x, to.x));
        k.bbox[1] = std::min(k.bbox[1], std::min(from.y, to.y));
        k.bbox[2] = std::max(k.bbox[2], std::max(from.x, to.x));
        k.bbox[3] = std::max(k.bbox[3], std::max(from.y, to.y));
        int32_t winding = to.y > from.y ? 1 : to.y < from.y ? -1 : 0;
        if (winding == 0)
            continue;
        int32_t first_row, end_row;
        double x, dx;
        if (!scan_edge(winding > 0 ? from : to, winding > 0 ? to : from, f, 0, scratch.m_sample_height, first_row,
                       end_row, x, dx))
            continue;
        k.edges.push({first_row, end_row, x, float(dx), winding});
        k.first_row = std::min(k.first_row, first_row);
        k.end_row = std::max(k.end_row, end_row);
    }
    // A slot holds no more than the glyph needs.
    k.segments.set_capacity(k.segments.count);
    k.edges.set_capacity(k.edges.count);
    return true;
}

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
    // A glyph painted from kept coverage builds no path; the text's last one is built
    // afterwards, so the path left behind is the one a plain fill leaves.
    const glyph_outline* unbuilt = nullptr;
    int32_t unbuilt_index = 0;
    matrix3 unbuilt_matrix;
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
        uint32_t rule = uint32_t(options.fill_rule);
        bool from_coverage = false;
        unbuilt = nullptr;
        if (how != glyph_paint::outline &&
            fill_kept_glyph(font, index, *glyph, m, rule, how == glyph_paint::subpixel, view, paint, from_coverage)) {
            if (from_coverage) {
                unbuilt = glyph;
                unbuilt_index = index;
                unbuilt_matrix = m;
            }
        } else if (how == glyph_paint::subpixel) {
            begin_path();
            if (!add_kept_glyph(font, index, *glyph, m))
                add_glyph_outline(*glyph, m, -1, nullptr);
            fill_path_subpixel(view, paint, rule);
        } else if (how == glyph_paint::grayscale) {
            begin_path();
            if (!add_kept_glyph(font, index, *glyph, m))
                add_glyph_outline(*glyph, m, -1, nullptr);
            fill_path_solid(view, paint, rule);
        } else {
            begin_path();
            add_glyph_outline(*glyph, m, -1, nullptr);
            stroke_path_solid(view, paint, outline_width);
            clear_pending();
        }
        origin.x += (k + glyph->advance) * m.m[0];
        origin.y += (k + glyph->advance) * m.m[1];
    }
    if (unbuilt) {
        begin_path();
        if (!add_kept_glyph(font, unbuilt_index, *unbuilt, unbuilt_matrix))
            add_glyph_outline(*unbuilt, unbuilt_matrix, -1, nullptr);
        if (how == glyph_paint::subpixel)
            m_pending = 0;
        else
            close_for_fill();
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
