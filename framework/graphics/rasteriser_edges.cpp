// Edges, curve flattening and the active-edge scan of the rasteriser.
#include "framework/graphics/rasteriser.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Beyond this many halvings a curve piece counts as flat: 2^20 pieces at most, so a
// curve with absurd coordinates or tolerance still finishes.
constexpr int32_t max_flatten_depth = 20;
// Edge positions are kept as floats; holding them inside this range keeps every
// crossing computed from them finite.
constexpr double edge_coordinate_limit = 1e18;

double clamp_coordinate(double v)
{
    return v < -edge_coordinate_limit ? -edge_coordinate_limit : v > edge_coordinate_limit ? edge_coordinate_limit : v;
}

// std::trunc without the library call it becomes on a plain x86-64 target: doubles
// from 2^52 up are whole already, and below that the conversion truncates exactly.
double whole_part(double v) { return std::fabs(v) < 4503599627370496.0 ? double(int64_t(v)) : v; }

bool finite(point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double squared_distance(point2 a, point2 b) { return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y); }

// The device-space box outside which a curve piece can only add crossings that the
// clip removes or that lie left of it, where only their count matters: such a piece is
// replaced by its chord.
struct cull_box {
    double x0, y0, x1, y1;

    bool outside(const point2* p, int32_t n) const
    {
        bool left = true, right = true, below = true, above = true;
        for (int32_t i = 0; i < n; ++i) {
            left = left && p[i].x < x0;
            right = right && p[i].x > x1;
            below = below && p[i].y < y0;
            above = above && p[i].y > y1;
        }
        return left || right || below || above;
    }
};

cull_box make_cull_box(const rect& clip, int32_t oversampling)
{
    double f = oversampling > 1 ? oversampling : 1;
    if (rect_is_empty(clip))
        return {INFINITY, INFINITY, -INFINITY, -INFINITY};
    return {double(clip.x0), clip.y0 / f, double(clip.x1), clip.y1 / f};
}

// True when every control point lies within the tolerance of the line from p[0]
// towards the control point farthest from it. `degenerate` is set when all points
// coincide with p[0].
bool is_flat(const point2* p, int32_t n, double tolerance, bool& degenerate)
{
    int32_t far = 1;
    double far_d = squared_distance(p[0], p[1]);
    for (int32_t i = 2; i < n; ++i) {
        double d = squared_distance(p[0], p[i]);
        if (d > far_d) {
            far = i;
            far_d = d;
        }
    }
    degenerate = far_d == 0;
    if (degenerate)
        return true;
    double ax = p[far].x - p[0].x, ay = p[far].y - p[0].y;
    double limit = tolerance * tolerance;
    for (int32_t i = 1; i < n; ++i) {
        double cross = (p[i].x - p[0].x) * ay - (p[i].y - p[0].y) * ax;
        if (cross * cross / far_d > limit)
            return false;
    }
    return true;
}

void flatten(const point2* p, int32_t n, double tolerance, const cull_box& box, int32_t depth, array<point2>& out)
{
    if (box.outside(p, n)) {
        out.push(p[0]);
        return;
    }
    bool degenerate = false;
    bool flat = is_flat(p, n, tolerance, degenerate);
    if (degenerate)
        return;
    if (flat || depth >= max_flatten_depth) {
        out.push(p[0]);
        return;
    }
    auto mid = [](point2 a, point2 b) { return point2{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; };
    if (n == 3) {
        point2 a = mid(p[0], p[1]), b = mid(p[1], p[2]), m = mid(a, b);
        point2 first[3] = {p[0], a, m};
        point2 second[3] = {m, b, p[2]};
        flatten(first, 3, tolerance, box, depth + 1, out);
        flatten(second, 3, tolerance, box, depth + 1, out);
    } else {
        point2 a = mid(p[0], p[1]), b = mid(p[1], p[2]), c = mid(p[2], p[3]);
        point2 ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
        point2 first[4] = {p[0], a, ab, m};
        point2 second[4] = {m, bc, c, p[3]};
        flatten(first, 4, tolerance, box, depth + 1, out);
        flatten(second, 4, tolerance, box, depth + 1, out);
    }
}

// rasteriser::scan_edge, inlined into add_edge: called there, its stores of x and dx
// would be read back at once as one 16-byte load, which the store buffer cannot forward.
__attribute__((always_inline)) inline bool scan_rows(point2 top, point2 bottom, double f, int32_t clip_y0,
                                                     int32_t clip_y1, int32_t& first_row, int32_t& end_row,
                                                     double& x, double& dx)
{
    double ty = top.y * f, by = bottom.y * f;
    if (by <= clip_y0 || ty >= clip_y1)
        return false;
    double c = whole_part(ty) + 0.5;
    if (ty > c)
        c += 1;
    if (c < clip_y0 + 0.5)
        c = clip_y0 + 0.5;
    double b = by < double(clip_y1) ? by : double(clip_y1);
    double end = b - whole_part(b) == 0.5 ? whole_part(b) : whole_part(b + 0.5);
    if (end > clip_y1)
        end = clip_y1;
    first_row = int32_t(c);
    end_row = int32_t(end);
    if (first_row >= end_row)
        return false;
    dx = (bottom.x - top.x) / (by - ty);
    x = clamp_coordinate(top.x + (c - ty) * dx);
    dx = clamp_coordinate(dx);
    return true;
}

}  // namespace

void rasteriser::flatten_quad(const point2* p, double tolerance, array<point2>& out) const
{
    flatten(p, 3, tolerance, make_cull_box(m_clip, m_options.oversampling), 0, out);
}

void rasteriser::flatten_cubic(const point2* p, double tolerance, array<point2>& out) const
{
    flatten(p, 4, tolerance, make_cull_box(m_clip, m_options.oversampling), 0, out);
}

void rasteriser::add_edge(point2 from, point2 to, bool in_device_space)
{
    if (m_sample_width < 1 || (from.x == to.x && from.y == to.y))
        return;
    if (!in_device_space) {
        from = to_device(from);
        to = to_device(to);
    }
    // Non-finite points cannot be scanned; the segment is left out entirely.
    if (!finite(from) || !finite(to))
        return;
    if (m_segment_sink) {
        m_segment_sink->push(from);
        m_segment_sink->push(to);
        return;
    }
    record_segment(from, to);

    int32_t winding = to.y > from.y ? 1 : to.y < from.y ? -1 : 0;
    if (winding == 0)
        return;
    double f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    int32_t first_row, end_row;
    double x, dx;
    if (!scan_rows(winding > 0 ? from : to, winding > 0 ? to : from, f, m_clip.y0, m_clip.y1, first_row, end_row, x,
                   dx))
        return;
    m_edges.push({first_row, end_row, float(x), float(dx), winding});
    m_first_row = std::min(m_first_row, first_row);
    m_end_row = std::max(m_end_row, end_row);
}

void rasteriser::record_segment(point2 from, point2 to)
{
    m_bbox[0] = std::min(m_bbox[0], std::min(from.x, to.x));
    m_bbox[1] = std::min(m_bbox[1], std::min(from.y, to.y));
    m_bbox[2] = std::max(m_bbox[2], std::max(from.x, to.x));
    m_bbox[3] = std::max(m_bbox[3], std::max(from.y, to.y));
    if (m_nesting != 0)
        return;
    path_vertex a{float(from.x), float(from.y), 0};
    if (m_vertices.count == 0) {
        m_vertices.push(a);
    } else {
        path_vertex& last = m_vertices.last();
        if (last.x != a.x || last.y != a.y) {
            last.flags |= 1;
            m_vertices.push(a);
        }
    }
    m_vertices.push({float(to.x), float(to.y), 0});
}

bool rasteriser::scan_edge(point2 top, point2 bottom, double f, int32_t clip_y0, int32_t clip_y1, int32_t& first_row,
                           int32_t& end_row, double& x, double& dx)
{
    return scan_rows(top, bottom, f, clip_y0, clip_y1, first_row, end_row, x, dx);
}

void rasteriser::sort_edges()
{
    auto by_first_row = [](const edge& a, const edge& b) { return a.first_row < b.first_row; };
    // Kept glyphs arrive sorted already; a check costs less than sorting them again.
    if (!std::is_sorted(m_edges.begin(), m_edges.end(), by_first_row))
        std::sort(m_edges.begin(), m_edges.end(), by_first_row);
}

void rasteriser::reset_scan()
{
    m_active.clear();
    m_next_edge = 0;
    m_active_min_end = INT32_MAX;
    if (m_mask)
        m_mask->reset_scan();
}

namespace {

// The order of crossings on a sample row: by x, and at one x by winding (-1 first).
bool crosses_before(const active_edge& a, const active_edge& b, const edge* edges)
{
    return a.x < b.x || (a.x == b.x && edges[a.index].winding < edges[b.index].winding);
}

// Insertion sort suits the crossings of consecutive rows, which keep their order but
// for a few swaps and the new edges appended at the end. Paths whose edges cross each
// other wholesale (or arrive many at once) hand over to std::sort after a budget of
// moves, so no row costs more than a plain sort and the budget.
void sort_crossings(active_edge* a, int32_t n, const edge* edges)
{
    int64_t budget = 8 * int64_t(n) + 64;
    for (int32_t i = 1; i < n; ++i) {
        if (!crosses_before(a[i], a[i - 1], edges))
            continue;
        active_edge t = a[i];
        int32_t j = i;
        do {
            a[j] = a[j - 1];
            --j;
        } while (j > 0 && crosses_before(t, a[j - 1], edges));
        a[j] = t;
        budget -= i - j;
        if (budget < 0) {
            std::sort(a, a + n, [edges](const active_edge& p, const active_edge& q) {
                return crosses_before(p, q, edges);
            });
            return;
        }
    }
}

}  // namespace

void rasteriser::update_active_edges(int32_t row)
{
    update_active_set(row);
    place_active_edges(row);
}

void rasteriser::place_active_edges(int32_t row)
{
    const edge* edges = m_edges.data;
    active_edge* a = m_active.data;
    int32_t n = m_active.count;
    for (int32_t i = 0; i < n; ++i) {
        const edge& e = edges[a[i].index];
        int32_t rows = row - e.first_row;
        a[i].rows = rows;
        a[i].x = e.x + float(rows) * e.dx;
    }
    sort_crossings(a, n, edges);
}

void rasteriser::update_active_set(int32_t row)
{
    const edge* edges = m_edges.data;
    if (row >= m_active_min_end) {
        // Ended edges leave; the survivors keep their order.
        int32_t min_end = INT32_MAX, kept = 0;
        active_edge* a = m_active.data;
        for (int32_t i = 0; i < m_active.count; ++i) {
            int32_t end = edges[a[i].index].end_row;
            if (end > row) {
                a[kept++] = a[i];
                min_end = std::min(min_end, end);
            }
        }
        m_active.resize(kept);
        m_active_min_end = min_end;
    }
    while (m_next_edge < m_edges.count && edges[m_next_edge].first_row <= row) {
        if (row < edges[m_next_edge].end_row) {
            m_active.push({m_next_edge, 0, 0});
            m_active_min_end = std::min(m_active_min_end, edges[m_next_edge].end_row);
        }
        ++m_next_edge;
    }
}

void rasteriser::mask_intervals(uint32_t rule, array<span_interval>& out) const
{
    out.clear();
    walk_crossings(m_active.data, m_active.count, m_edges.data, rule, m_sample_width,
                   [&](float from, float to) { out.push({from, to}); });
}

void clip_to_intervals(float from, float to, const array<span_interval>& intervals, array<span_interval>& out)
{
    out.clear();
    for (const span_interval& i : intervals) {
        float lo = std::max(from, i.from), hi = std::min(to, i.to);
        if (lo <= hi)
            out.push({lo, hi});
    }
}

}  // namespace tessel
