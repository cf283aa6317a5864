// Strokes: every segment of the path's polylines becomes a capsule (a band closed by
// two half-discs) and the union of the capsules is filled with the non-zero rule, so
// joins and caps are always round.
#include "framework/graphics/rasteriser.h"

#include "framework/graphics/svg_paint.h"

#include <cmath>

namespace tessel {

namespace {

constexpr double stroke_quarter_k = 0.5522847498307935;

point2 along(point2 p, double s, point2 v) { return {p.x + s * v.x, p.y + s * v.y}; }

}  // namespace

void rasteriser::add_capsule(point2 p0, point2 p1, double w0, double w1)
{
    point2 d{p1.x - p0.x, p1.y - p0.y};
    double length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length > 0)
        d = {d.x / length, d.y / length};
    point2 n{d.y, -d.x};
    double h0 = w0 / 2, h1 = w1 / 2, k = stroke_quarter_k;
    point2 a = along(p0, h0, n);
    move_to(a, false);
    point2 right1 = along(p1, h1, n), left1 = along(p1, -h1, n);
    line_to(right1, false);
    point2 t1 = along(p1, h1, d);
    cubic_to(along(right1, k * h1, d), along(t1, k * h1, n), t1, false);
    cubic_to(along(t1, -k * h1, n), along(left1, k * h1, d), left1, false);
    point2 left0 = along(p0, -h0, n);
    line_to(left0, false);
    point2 t0 = along(p0, -h0, d);
    cubic_to(along(left0, -k * h0, d), along(t0, -k * h0, n), t0, false);
    cubic_to(along(t0, k * h0, n), along(a, -k * h0, d), a, false);
}

void rasteriser::add_vertex_capsules(const path_vertex* v, int32_t first, int32_t last, double width)
{
    if (first >= last || !(width > 0))
        return;
    for (int32_t i = first; i < last; ++i)
        add_capsule({v[i].x, v[i].y}, {v[i + 1].x, v[i + 1].y}, width, width);
}

void rasteriser::add_polyline_stroke(const point2* points, int32_t count, double width)
{
    for (int32_t i = 0; i + 1 < count; ++i)
        add_capsule(points[i], points[i + 1], width, width);
}

void rasteriser::stroke_path(target_view& view, paint_state& paint, span_painter painter, double width)
{
    if (!(width > 0))
        return;
    const double* m = m_matrix.m;
    double w = width * (std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) +
                        std::sqrt(m[3] * m[3] + m[4] * m[4] + m[5] * m[5])) /
               2;
    // The capsules go into a second rasteriser with this one's size, options, clip and
    // mask, under the identity: the vertices are already in device space. One is kept
    // per thread and reused while the size and oversampling stay, so a stroke does not
    // allocate its cells, edges and vertices afresh (they grow to the largest stroke).
    // A painter therefore must not stroke from inside a stroke's spans.
    thread_local rasteriser t_scratch(0, 0, rasteriser_options{});
    rasteriser& copy = t_scratch;
    if (copy.m_pixel_width != m_pixel_width || copy.m_pixel_height != m_pixel_height ||
        copy.m_options.oversampling != m_options.oversampling)
        copy = rasteriser(m_pixel_width, m_pixel_height, m_options);
    copy.m_options = m_options;
    copy.m_matrix = matrix3::identity();
    copy.m_matrix_stack.clear();
    copy.m_sample_height = m_sample_height;
    copy.m_clip = m_clip;
    copy.m_mask = m_mask;
    copy.begin_path();
    int32_t start = 0;
    for (int32_t i = 0; i < m_vertices.count; ++i) {
        if (m_vertices[i].flags & 1) {
            copy.add_vertex_capsules(m_vertices.data, start, i, w);
            start = i + 1;
        }
    }
    if (start < m_vertices.count)
        copy.add_vertex_capsules(m_vertices.data, start, m_vertices.count - 1, w);
    copy.fill_path(view, paint, painter, fill_rule_non_zero);
    copy.m_mask = nullptr;
}

void rasteriser::stroke_path_paint(target_view& view, paint_state& paint, double width)
{
    stroke_path(view, paint, svg_paint_span, width);
}

}  // namespace tessel
