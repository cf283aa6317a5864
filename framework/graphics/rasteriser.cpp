// Life cycle, path building and the transform of the rasteriser.
#include "framework/graphics/rasteriser.h"

#include <cmath>

namespace tessel {

namespace {

// Full quarter-turn arc pieces use this as their handle length. The ellipse and rounded-rect
// corners also use 1 - quarter_k, the handle's distance from the corner's far end.
constexpr double quarter_k = 0.5522847498307935;  // cubic control distance of a unit quarter circle
constexpr double pi = 3.14159265358979323846;
// The subpath start is set to this while no subpath is open, so subpath_start() reads NaN rather
// than a stale point.
const double nan_value = std::nan("");

// Keeps oversampling in [0, 255]; for example -3 becomes 0 and 300 becomes 255.
int32_t clamp_oversampling(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

// x is never oversampled, so the sample width equals the pixel width. Oversampling 0 and 1 both
// give one sample row per pixel row. Example: 100 x 50 at 16 gives 800 sample rows and clip {0, 0,
// 100, 800}.
rasteriser::rasteriser(int32_t pixel_width, int32_t pixel_height, const rasteriser_options& options)
{
    m_pixel_width = pixel_width;
    m_pixel_height = pixel_height;
    m_sample_width = pixel_width;
    m_options = options;
    m_options.oversampling = clamp_oversampling(options.oversampling);
    int32_t f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    m_sample_height = pixel_height * f;
    // Coverage cells are allocated only for the oversampled fills. The one extra cell past the
    // last pixel takes the closing difference.
    if (m_options.oversampling > 0)
        m_cells.resize_fill(pixel_width + 1, 0);
    // An inverted box, so the first recorded segment's min and max replace these values.
    m_bbox[0] = m_bbox[1] = INFINITY;
    m_bbox[2] = m_bbox[3] = -INFINITY;
    m_subpath_start = {nan_value, nan_value};
    m_clip = {0, 0, pixel_width, m_sample_height};
}

// Resets the matrix and the clip to the whole target and rebuilds zeroed cells for the new width.
// The path and edges are left as they were.
void rasteriser::resize(int32_t pixel_width, int32_t pixel_height)
{
    m_pixel_width = pixel_width;
    m_pixel_height = pixel_height;
    m_sample_width = pixel_width;
    m_cells.clear();
    if (m_options.oversampling > 0)
        m_cells.resize_fill(pixel_width + 1, 0);
    int32_t f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    m_sample_height = pixel_height * f;
    m_matrix = matrix3::identity();
    m_clip = {0, 0, pixel_width, m_sample_height};
}

// A negative oversampling returns early with one sample row per pixel row and the cells untouched.
// Otherwise the cells are only grown, never shrunk.
void rasteriser::set_options(const rasteriser_options& options)
{
    m_sample_width = m_pixel_width;
    m_sample_height = m_pixel_height;
    m_options = options;
    if (options.oversampling < 0) {
        m_options.oversampling = 0;
        return;
    }
    m_options.oversampling = clamp_oversampling(options.oversampling);
    int32_t f = m_options.oversampling > 1 ? m_options.oversampling : 1;
    m_sample_height = m_pixel_height * f;
    if (m_options.oversampling > 0 && m_cells.count < m_pixel_width + 1)
        m_cells.resize_fill(m_pixel_width + 1, 0);
}

// The row range starts inverted (INT32_MAX, INT32_MIN) so that edges can widen it. The matrix,
// clip and pending flag are kept.
void rasteriser::reset_path()
{
    m_bbox[0] = m_bbox[1] = INFINITY;
    m_bbox[2] = m_bbox[3] = -INFINITY;
    m_first_row = INT32_MAX;
    m_end_row = INT32_MIN;
    m_subpath_start = {nan_value, nan_value};
    m_subpath_open = 0;
    m_current = {0, 0};
    m_last_control = {0, 0};
    m_nesting = 0;
    m_edges.clear();
    m_vertices.clear();
}

void rasteriser::begin_path()
{
    reset_path();
    // Pending stays set until clear_pending; reset_path does not touch it.
    m_pending = 1;
}

void rasteriser::clip_to(const rect& r, bool replace)
{
    // Clips are given in pixels and always cut to the target.
    rect target{0, 0, m_pixel_width, m_pixel_height};
    // An inverted r (x1 < x0) stands for the whole target.
    rect c = r.x1 < r.x0 ? target : rect_intersect(r, target);
    // Only y is scaled into sample rows. Example: r {10, 5, 50, 20} on a 100 x 50 target at 16
    // gives {10, 80, 50, 320}.
    if (!rect_is_empty(c) && m_options.oversampling > 1) {
        c.y0 *= m_options.oversampling;
        c.y1 *= m_options.oversampling;
    }
    // An empty current clip is replaced, not intersected, so the new clip is not forced to stay
    // empty.
    if (replace || rect_is_empty(m_clip))
        m_clip = c;
    else
        m_clip = rect_intersect(m_clip, c);
}

// --- path building -------------------------------------------------------------------

void rasteriser::segment_added(point2 end)
{
    m_current = end;
    if (!m_subpath_open) {
        m_subpath_start = end;
        m_subpath_open = 1;
    }
}

void rasteriser::move_to(point2 p, bool relative)
{
    if (relative)
        p = {p.x + m_current.x, p.y + m_current.y};
    // The last control point is set too, so a smooth curve right after a move reflects onto the
    // current point itself.
    m_current = m_last_control = m_subpath_start = p;
    m_subpath_open = 1;
}

void rasteriser::line_to(point2 p, bool relative)
{
    if (relative)
        p = {p.x + m_current.x, p.y + m_current.y};
    // Lines pass user-space points, and add_edge maps them through the matrix.
    add_edge(m_current, p, false);
    segment_added(p);
    m_last_control = p;
}

void rasteriser::h_line_to(double x, bool relative)
{
    // The relative offset is applied here, so line_to is called with false to avoid adding it
    // twice.
    line_to({relative ? x + m_current.x : x, m_current.y}, false);
}

void rasteriser::v_line_to(double y, bool relative)
{
    line_to({m_current.x, relative ? y + m_current.y : y}, false);
}

void rasteriser::add_curve(const point2* device, int32_t count)
{
    inline_array<point2, 64> points;
    // With flatness 0 only the start is pushed, so the curve becomes one chord.
    if (m_options.flatness == 0) {
        points.push(device[0]);
    } else if (count == 3) {
        flatten_quad(device, m_options.flatness, points);
    } else {
        flatten_cubic(device, m_options.flatness, points);
    }
    // The flatteners append only the start points of their pieces, so the end is pushed here. Each
    // consecutive pair then becomes an edge already in device space.
    points.push(device[count - 1]);
    for (int32_t i = 0; i + 1 < points.count; ++i)
        add_edge(points[i], points[i + 1], true);
}

void rasteriser::quad_to(point2 control, point2 end, bool relative)
{
    if (relative) {
        control = {control.x + m_current.x, control.y + m_current.y};
        end = {end.x + m_current.x, end.y + m_current.y};
    }
    // Curves are mapped to device space before flattening, so the flatness tolerance is measured
    // in pixels.
    point2 device[3] = {to_device(m_current), to_device(control), to_device(end)};
    add_curve(device, 3);
    segment_added(end);
    // The control point is kept in user space for the smooth forms' reflection.
    m_last_control = control;
}

void rasteriser::smooth_quad_to(point2 end, bool relative)
{
    // Reflects the last control point about the current point. Example: current (10, 0) and last
    // control (5, 5) give (15, -5). After a line the result is the current point.
    point2 control{2 * m_current.x - m_last_control.x, 2 * m_current.y - m_last_control.y};
    if (relative)
        end = {end.x + m_current.x, end.y + m_current.y};
    quad_to(control, end, false);
}

void rasteriser::cubic_to(point2 control1, point2 control2, point2 end, bool relative)
{
    if (relative) {
        control1 = {control1.x + m_current.x, control1.y + m_current.y};
        control2 = {control2.x + m_current.x, control2.y + m_current.y};
        end = {end.x + m_current.x, end.y + m_current.y};
    }
    point2 device[4] = {to_device(m_current), to_device(control1), to_device(control2), to_device(end)};
    add_curve(device, 4);
    segment_added(end);
    m_last_control = control2;
}

void rasteriser::smooth_cubic_to(point2 control2, point2 end, bool relative)
{
    point2 control1{2 * m_current.x - m_last_control.x, 2 * m_current.y - m_last_control.y};
    if (relative) {
        control2 = {control2.x + m_current.x, control2.y + m_current.y};
        end = {end.x + m_current.x, end.y + m_current.y};
    }
    cubic_to(control1, control2, end, false);
}

void rasteriser::add_arc_segments(point2 c, point2 r, double phi, double theta1, double theta2, bool sweep)
{
    // The angle range is split into pieces of at most a quarter turn. theta2 is first moved a full
    // turn so it lies on the sweep side of theta1.
    double step = sweep ? pi / 2 : -pi / 2;
    double s = sweep ? 1 : -1;
    if (sweep && theta2 < theta1)
        theta2 += 2 * pi;
    if (!sweep && theta2 > theta1)
        theta2 -= 2 * pi;
    double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    auto place = [&](double ux, double uy) {
        // Scales a unit-circle point by the radii, rotates it by phi and moves it to the centre.
        double x = ux * r.x, y = uy * r.y;
        return point2{c.x + x * cos_phi - y * sin_phi, c.y + x * sin_phi + y * cos_phi};
    };
    // Written so that a NaN angle ends the loop at once.
    for (double a = theta1; sweep ? a < theta2 : a > theta2; a += step) {
        double b = a + step;
        if (sweep ? b > theta2 : b < theta2)
            b = theta2;
        double span = std::fabs(b - a);
        // Handle length 4/3 tan(span/4); a quarter turn gives quarter_k. Example: 0 to 3π/4 gives
        // a piece with quarter_k, then a π/4 piece with k ≈ 0.2652.
        double k = span < pi / 2 ? 4.0 / 3.0 * std::tan(span / 4) : quarter_k;
        double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        // The handles follow the tangent (-sin, cos), signed by the sweep. cubic_to moves the
        // current point along each piece.
        cubic_to(place(ca - s * k * sa, sa + s * k * ca), place(cb + s * k * sb, sb - s * k * cb), place(cb, sb),
                 false);
    }
}

void rasteriser::arc_to(point2 radii, double rotation, bool large_arc, bool sweep, point2 end, bool relative)
{
    if (relative)
        end = {end.x + m_current.x, end.y + m_current.y};
    // A zero radius draws a straight line; an arc to the current point itself draws nothing. That
    // second check also keeps den below from being zero.
    if (radii.x == 0 || radii.y == 0) {
        line_to(end, false);
        return;
    }
    double rx = std::fabs(radii.x), ry = std::fabs(radii.y);
    point2 p1 = m_current;
    if (end.x == p1.x && end.y == p1.y)
        return;
    double cos_phi = std::cos(rotation), sin_phi = std::sin(rotation);
    double hx = (p1.x - end.x) / 2, hy = (p1.y - end.y) / 2;
    // The half-difference of the endpoints is turned into the ellipse's unrotated frame.
    double x1 = hx * cos_phi + hy * sin_phi;
    double y1 = hy * cos_phi - hx * sin_phi;
    double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Radii too small to reach both ends are scaled up until they just do, which makes num zero.
    // fmax absorbs small negative values from rounding. Example: r (1, 1) from (0, 0) to (4, 0)
    // gives lambda 4, radii 2 and centre (2, 0).
    if (lambda > 1) {
        double g = std::sqrt(lambda);
        rx *= g;
        ry *= g;
    }
    double rx2 = rx * rx, ry2 = ry * ry;
    double den = rx2 * y1 * y1 + ry2 * x1 * x1;
    double num = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
    double coef = std::sqrt(std::fmax(0.0, num / den));
    // The equal flag case takes the centre on the other side of the chord.
    if (large_arc == sweep)
        coef = -coef;
    double cxr = coef * (rx * y1 / ry), cyr = coef * (-ry * x1 / rx);
    point2 c{cxr * cos_phi - cyr * sin_phi + (p1.x + end.x) / 2, cxr * sin_phi + cyr * cos_phi + (p1.y + end.y) / 2};
    // The angle of a point measured in the ellipse's unrotated unit frame.
    auto angle = [&](point2 p) {
        return std::atan2(((p.y - c.y) * cos_phi - (p.x - c.x) * sin_phi) / ry,
                          ((p.y - c.y) * sin_phi + (p.x - c.x) * cos_phi) / rx);
    };
    add_arc_segments(c, {rx, ry}, rotation, angle(p1), angle(end), sweep);
    // Sets the exact end and its control point after the pieces, so smooth curves that follow
    // reflect onto the end.
    m_current = m_last_control = end;
    if (!m_subpath_open) {
        m_subpath_start = end;
        m_subpath_open = 1;
    }
}

void rasteriser::add_ellipse(point2 c, point2 r)
{
    // The negated tests reject zero, negative and NaN radii.
    if (!(r.x > 0) || !(r.y > 0))
        return;
    constexpr double k = quarter_k, j = 1 - quarter_k;
    move_to({c.x - r.x, c.y}, false);
    // Each relative cubic offsets all three points from its own start. That is why the second
    // control is j·r from the start, which is k·r back from the end.
    cubic_to({0, -k * r.y}, {j * r.x, -r.y}, {r.x, -r.y}, true);
    cubic_to({k * r.x, 0}, {r.x, j * r.y}, {r.x, r.y}, true);
    cubic_to({0, k * r.y}, {-j * r.x, r.y}, {-r.x, r.y}, true);
    cubic_to({-k * r.x, 0}, {-r.x, -j * r.y}, {-r.x, -r.y}, true);
    close_path();
}

void rasteriser::add_rounded_rect(point2 p, point2 s, point2 r, int32_t square_corners)
{
    // Negative size or radii draw nothing; zero radii draw a plain four-sided rectangle.
    if (s.x < 0 || s.y < 0 || r.x < 0 || r.y < 0)
        return;
    if (r.x == 0 && r.y == 0) {
        move_to(p, false);
        h_line_to(s.x, true);
        v_line_to(s.y, true);
        h_line_to(-s.x, true);
        close_path();
        return;
    }
    constexpr double k = quarter_k, j = 1 - quarter_k;
    // Example: p (0, 0), s (100, 40), r (10, 10) runs (0, 10), (10, 0), (90, 0), (100, 10), (100,
    // 30), (90, 40), (10, 40), (0, 30). close_path then adds the left side.
    move_to({p.x, p.y + r.y}, false);
    point2 corners[4] = {{p.x, p.y}, {p.x + s.x, p.y}, {p.x + s.x, p.y + s.y}, {p.x, p.y + s.y}};
    point2 c1[4] = {{0, -k * r.y}, {k * r.x, 0}, {0, k * r.y}, {-k * r.x, 0}};
    point2 c2[4] = {{j * r.x, -r.y}, {r.x, j * r.y}, {-j * r.x, r.y}, {-r.x, -j * r.y}};
    point2 ends[4] = {{r.x, -r.y}, {r.x, r.y}, {-r.x, r.y}, {-r.x, -r.y}};
    for (int32_t n = 0; n < 4; ++n) {
        // A square corner runs two lines through the corner point to where the curve would have
        // ended.
        if (square_corners & (1 << n)) {
            point2 start = m_current;
            line_to(corners[n], false);
            line_to({start.x + ends[n].x, start.y + ends[n].y}, false);
        } else {
            cubic_to(c1[n], c2[n], ends[n], true);
        }
        // Straight sides between corners. The fourth side is left to close_path.
        if (n == 0)
            h_line_to(s.x - 2 * r.x, true);
        else if (n == 1)
            v_line_to(s.y - 2 * r.y, true);
        else if (n == 2)
            h_line_to(2 * r.x - s.x, true);
    }
    close_path();
}

void rasteriser::close_path()
{
    // Without an open subpath there is nothing to close.
    if (!m_subpath_open)
        return;
    // The closing edge is added only when the ends differ. The current point ends at the start,
    // where a following segment without move_to begins.
    if (m_current.x != m_subpath_start.x || m_current.y != m_subpath_start.y) {
        add_edge(m_current, m_subpath_start, false);
        m_current = m_last_control = m_subpath_start;
    }
    m_subpath_start = {nan_value, nan_value};
    m_subpath_open = 0;
}

// --- transform -----------------------------------------------------------------------

const matrix3& rasteriser::push_matrix(const matrix3& t)
{
    m_matrix_stack.push(m_matrix);
    // The transform is t · old, so t applies before the saved matrix. The returned reference is
    // the member and follows later changes.
    m_matrix = t * m_matrix;
    return m_matrix;
}

void rasteriser::pop_matrix()
{
    // Debug builds stop on a pop of an empty stack; otherwise the pop does nothing.
    TESSEL_ASSERT(m_matrix_stack.count > 0);
    if (m_matrix_stack.count == 0)
        return;
    m_matrix = m_matrix_stack.last();
    m_matrix_stack.pop();
}

}  // namespace tessel
