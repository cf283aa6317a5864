// Glyph fills: TrueType contours (quadratic, with implied on-curve midpoints between
// two control points) turned into rasteriser paths and filled or stroked glyph by glyph.
#include "framework/graphics/rasteriser.h"

#include "framework/core/text_ref.h"
#include "framework/core/utf8_iterator.h"
#include "framework/graphics/colour_blend_tables.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/solid_blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tessel {

// A glyph's fill edges as they come out at one placement: the glyph's translation a
// whole number of pixels (the placement) away from the origin. Any other placement
// with a whole-pixel y moves the rows by whole sample rows and x by the difference, so
// drawing a glyph again only offsets these. Edges keep x in doubles so that offsetting
// rounds once, as building the glyph there would.
struct kept_edge {
    int32_t first_row;
    int32_t end_row;
    double x;
    float dx;
    int32_t winding;
};

struct kept_glyph {
    uint64_t face = 0;  // font_face::serial; 0 while the slot is free
    uint64_t used = 0;  // when last drawn, in glyphs drawn from kept edges
    uint64_t built = 0;  // when the slot was last filled
    int32_t index = 0;
    double m[4] = {};   // the linear part of the glyph matrix
    float flatness = 0;
    int32_t oversampling = 0;
    bool usable = false;  // false: kept as unfit (too large, not finite), drawn the plain way
    point2 placement;
    array<point2> segments;  // device ends at the placement, two per segment
    array<kept_edge> edges;
    double bbox[4];  // of the segments
    int32_t first_row = INT32_MAX;
    int32_t end_row = INT32_MIN;
    bool has_contour = false;
    glyph_point current{0, 0};  // font units: where the path ends and its last control
    glyph_point control{0, 0};
};

// The coverage runs of a kept glyph at one fractional x in one binade of x (or at one
// x, for a glyph across a power of two; and a whole-pixel y): drawn there again, the
// glyph is painted from these.
struct kept_coverage {
    const kept_glyph* glyph = nullptr;  // null while the slot is free
    uint64_t glyph_used = 0;            // the glyph slot's `built` when these were made
    uint64_t used = 0;
    double phase = 0;
    int32_t binade = 0;
    int32_t only_x = INT32_MIN;  // the glyph's whole-pixel x when it lies across a power of two
    uint32_t rule = 0;
    bool subpixel = false;
    uint8_t bgr = 0;
    enum : uint8_t { seen, kept, too_large } state = seen;  // seen: drawn once, nothing kept yet
    array<coverage_run> runs;  // rows from the glyph's y, columns from the floor of its x
    int32_t runs_from = 0;     // the least start and the greatest end of the runs
    int32_t runs_to = 0;
};

namespace {

// Glyphs kept per thread in sets of two slots (a new glyph takes over the slot of its
// set drawn from longer ago). Glyphs larger than this many segments or pixels are not
// kept, which bounds the memory.
constexpr int32_t kept_set_bits = 9;
constexpr int32_t max_kept_segments = 512;
constexpr double max_kept_size = 2048;

constexpr int32_t max_kept_runs = 2048;
// Kept coverage goes in sets of four slots, as many as the glyphs' slots: a line of
// text keeps a glyph's runs at as many phases as the glyph comes at, and four ways
// keep a few of them meeting in one set from pushing each other out frame after frame.
constexpr int32_t kept_coverage_ways = 4;
constexpr int32_t kept_coverage_set_bits = kept_set_bits - 1;

thread_local std::unique_ptr<kept_glyph[]> t_kept;
thread_local std::unique_ptr<kept_coverage[]> t_kept_coverage;
thread_local uint64_t t_kept_clock = 0;

uint64_t bits_of(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

uint32_t kept_set(uint64_t face, int32_t index, const double* m, float flatness, int32_t oversampling)
{
    uint64_t h = face * 0x9E3779B97F4A7C15ull ^ uint64_t(uint32_t(index)) * 0xC2B2AE3D27D4EB4Full;
    for (int32_t i = 0; i < 4; ++i)
        h = (h ^ bits_of(m[i])) * 0x100000001B3ull;
    uint32_t fb;
    std::memcpy(&fb, &flatness, sizeof fb);
    h = (h ^ fb ^ uint64_t(uint32_t(oversampling)) << 32) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> (64 - kept_set_bits));
}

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
    if (!(std::fabs(g[6]) < 16777216.0) || !(std::fabs(g[7]) < 16777216.0) || g[7] != std::floor(g[7]))
        return nullptr;
    double linear[4] = {g[0], g[1], g[3], g[4]};
    if (!t_kept)
        t_kept.reset(new kept_glyph[size_t(2) << kept_set_bits]);
    kept_glyph* set = &t_kept[2 * kept_set(font.serial(), index, linear, m_options.flatness, m_options.oversampling)];
    auto same = [&](const kept_glyph& k) {
        return k.face == font.serial() && k.index == index && std::memcmp(k.m, linear, sizeof linear) == 0 &&
               k.flatness == m_options.flatness && k.oversampling == m_options.oversampling;
    };
    bool found = same(set[0]) || same(set[1]);
    kept_glyph& k = same(set[0]) ? set[0] : same(set[1]) ? set[1] : set[0].used <= set[1].used ? set[0] : set[1];
    k.used = ++t_kept_clock;
    if (!found) {
        k.face = font.serial();
        k.index = index;
        std::memcpy(k.m, linear, sizeof linear);
        k.flatness = m_options.flatness;
        k.oversampling = m_options.oversampling;
        k.built = k.used;
        k.usable = keep_glyph(k, glyph);
    }
    if (!k.usable)
        return nullptr;
    double dx = g[6] - k.placement.x, dy = g[7] - k.placement.y;
    double f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    // Only a glyph well inside the clip: there no edge is cut, and no curve piece lies
    // outside, so the plain way would build these same edges.
    if (k.segments.count > 0 && !(k.bbox[0] + dx >= m_clip.x0 + 1 && k.bbox[2] + dx <= m_clip.x1 - 1 &&
                                  (k.bbox[1] + dy) * f >= m_clip.y0 + 1 && (k.bbox[3] + dy) * f <= m_clip.y1 - 1))
        return nullptr;
    return &k;
}

void rasteriser::add_kept_edges(const kept_glyph& k, const matrix3& m)
{
    double dx = m.m[6] - k.placement.x, dy = m.m[7] - k.placement.y;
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
    if (!k || k->segments.count == 0)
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
    if (!t_kept_coverage)
        t_kept_coverage.reset(new kept_coverage[size_t(kept_coverage_ways) << kept_coverage_set_bits]);
    uint64_t h = uint64_t(k - t_kept.get()) * 0x9E3779B97F4A7C15ull ^ bits_of(phase) * 0xC2B2AE3D27D4EB4Full ^
                 uint64_t(rule) << 1 ^ uint64_t(subpixel) ^ uint64_t(m_options.bgr_order) << 8 ^
                 uint64_t(uint32_t(binade)) << 16 ^ uint64_t(uint32_t(only_x)) << 32;
    kept_coverage* set = &t_kept_coverage[kept_coverage_ways *
                                          uint32_t((h * 0x9E3779B97F4A7C15ull) >> (64 - kept_coverage_set_bits))];
    auto same = [&](const kept_coverage& c) {
        return c.glyph == k && c.glyph_used == k->built && c.phase == phase && c.binade == binade &&
               c.only_x == only_x && c.rule == rule && c.subpixel == subpixel && c.bgr == m_options.bgr_order;
    };
    int32_t ix = int32_t(x), iy = int32_t(m.m[7]);
    kept_coverage* found = nullptr;
    for (int32_t way = 0; way < kept_coverage_ways && !found; ++way)
        found = same(set[way]) ? &set[way] : nullptr;
    if (found && found->state == kept_coverage::too_large)
        return false;
    if (found && found->state == kept_coverage::kept) {
        found->used = ++t_kept_clock;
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
    kept_coverage* oldest = &set[0];
    for (int32_t way = 1; way < kept_coverage_ways; ++way)
        oldest = set[way].used < oldest->used ? &set[way] : oldest;
    kept_coverage& c = found ? *found : *oldest;
    c.used = ++t_kept_clock;
    if (!found) {
        c.glyph = k;
        c.glyph_used = k->built;
        c.phase = phase;
        c.binade = binade;
        c.only_x = only_x;
        c.rule = rule;
        c.subpixel = subpixel;
        c.bgr = m_options.bgr_order;
        c.state = kept_coverage::seen;
    }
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
        c.state = c.runs.count > max_kept_runs ? kept_coverage::too_large : kept_coverage::kept;
        if (c.state == kept_coverage::too_large) {
            c.runs.clear();
            c.runs.set_capacity(0);
        }
        c.runs_from = INT32_MAX;
        c.runs_to = INT32_MIN;
        for (const coverage_run& r : c.runs) {
            c.runs_from = std::min(c.runs_from, r.from);
            c.runs_to = std::max(c.runs_to, r.to);
        }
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
        double x = k.m[0] * p.x + k.m[2] * p.y, y = k.m[1] * p.x + k.m[3] * p.y;
        lo[0] = std::min(lo[0], x);
        hi[0] = std::max(hi[0], x);
        lo[1] = std::min(lo[1], y);
        hi[1] = std::max(hi[1], y);
    }
    if (glyph.points.count == 0) {
        k.placement = {0, 0};
        return true;
    }
    if (!(hi[0] - lo[0] <= max_kept_size && hi[1] - lo[1] <= max_kept_size))
        return false;  // also when not finite
    k.placement = {2 - std::floor(lo[0]), 2 - std::floor(lo[1])};
    int32_t width = int32_t(std::ceil(hi[0] + k.placement.x)) + 2;
    int32_t height = int32_t(std::ceil(hi[1] + k.placement.y)) + 2;
    rasteriser_options options = m_options;
    rasteriser scratch(width, height, options);
    scratch.m_segment_sink = &k.segments;
    scratch.begin_path();
    matrix3 placed{{k.m[0], k.m[1], 0, k.m[2], k.m[3], 0, k.placement.x, k.placement.y, 1}};
    scratch.add_glyph_outline(glyph, placed, -1, nullptr);
    if (k.segments.count > 2 * max_kept_segments) {
        k.segments.clear();
        k.segments.set_capacity(0);  // a slot holds no more than a kept glyph needs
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
