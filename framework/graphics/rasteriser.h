// rasteriser: the software scan converter behind every shape the system paints.
//
// A path is built in user space (lines, quadratic and cubic curves, elliptical arcs,
// ellipses, rounded rectangles) and mapped through the current matrix into device
// space, where it is kept as scan-conversion edges (for fills) and as polylines of
// vertices (for strokes). Fills scan the edges row by row with vertical oversampling:
// each pixel row is sampled at `oversampling` sample rows and the covered width of
// every sample row is summed exactly per pixel, giving 8-bit coverage spans that the
// span painters blend into the target. Strokes fill the union of round-capped
// capsules along the polylines with the non-zero rule.
//
// Device space: x in pixels to the right, y in rows of the target view. Edges keep y
// in sample rows (device y x oversampling); the clip keeps x in pixels and y in sample
// rows. Used by the drawing thread only; there is no lock.
#pragma once

#include "framework/core/array.h"
#include "framework/graphics/matrix3.h"
#include "framework/graphics/rect.h"
#include "framework/graphics/span_painter.h"

namespace tessel {

class canvas;
class font_face;
class svg_document;
struct draw_style;
struct svg_shape;
struct glyph_outline;
struct kept_coverage;
struct kept_glyph;
struct glyph_run_options;
struct text_ref;

struct rasteriser_options {
    float flatness = 0.5f;      // largest curve-to-polyline distance in pixels; 0 draws chords
    int32_t oversampling = 16;  // sample rows per pixel row; 0 selects the aliased fill
    uint8_t bgr_order = 0;      // sub-pixels run blue, green, red
    float shift_step = 0;
};

// A segment of the path in sample rows: crosses sample rows [first_row, end_row).
struct edge {
    int32_t first_row;
    int32_t end_row;
    float x;   // pixels, at the centre of the first row
    float dx;  // per sample row
    int32_t winding;
};

// A crossing of the current sample row.
struct active_edge {
    int32_t index;
    float x;
    int32_t rows;  // since the edge's first row
};

struct path_vertex {
    float x;
    float y;
    uint8_t flags;  // bit 0: last vertex of a polyline
};

// A run of a pixel row with one coverage word, as a fill hands it to the painter.
struct coverage_run {
    int32_t row;
    int32_t from;
    int32_t to;
    uint32_t word;
};

struct span_interval {
    float from = __builtin_inff();
    float to = -__builtin_inff();
};

// Fill rules as the fills number them.
enum : uint32_t { fill_rule_hull = 0, fill_rule_even_odd = 1, fill_rule_non_zero = 2 };

// The pieces [max(from, lo), min(to, hi)] of [from, to] inside each interval.
void clip_to_intervals(float from, float to, const array<span_interval>& intervals, array<span_interval>& out);

// The inside intervals of one sample row's sorted crossings under a fill rule; calls
// emit(from, to) for each. Crossings at or beyond `width` end the walk.
template <class F>
void walk_crossings(const active_edge* crossings, int32_t count, const edge* edges, uint32_t rule, int32_t width,
                    F&& emit);

class rasteriser {
public:
    rasteriser(int32_t pixel_width, int32_t pixel_height, const rasteriser_options& options);
    rasteriser(const rasteriser& source) = default;
    rasteriser& operator=(const rasteriser& source) = default;

    void resize(int32_t pixel_width, int32_t pixel_height);
    void set_options(const rasteriser_options& options);
    const rasteriser_options& options() const { return m_options; }

    void begin_path();
    // As begin_path, leaving the pending flag alone.
    void reset_path();
    bool pending() const { return m_pending != 0; }
    void clear_pending() { m_pending = 0; }

    // The mask rasteriser limits every fill to the inside of its path; not owned.
    void set_mask_rasteriser(rasteriser* mask) { m_mask = mask; }
    rasteriser* mask() const { return m_mask; }

    // r in pixels (an empty r means the whole target), cut to the target; replaces the
    // clip or narrows it.
    void clip_to(const rect& r, bool replace);
    // x in pixels, y in sample rows.
    const rect& clip() const { return m_clip; }

    // --- path building (user space; `relative` adds the current point) ---------------
    void move_to(point2 p, bool relative = false);
    void line_to(point2 p, bool relative = false);
    void h_line_to(double x, bool relative = false);
    void v_line_to(double y, bool relative = false);
    void quad_to(point2 control, point2 end, bool relative = false);
    void smooth_quad_to(point2 end, bool relative = false);
    void cubic_to(point2 control1, point2 control2, point2 end, bool relative = false);
    void smooth_cubic_to(point2 control2, point2 end, bool relative = false);
    // The elliptical arc of SVG's endpoint form; rotation in radians.
    void arc_to(point2 radii, double rotation, bool large_arc, bool sweep, point2 end, bool relative = false);
    void add_ellipse(point2 centre, point2 radii);
    // Corners 0..3 run from `position` counter-clockwise in y-up space; a set bit n of
    // `square_corners` makes corner n square.
    void add_rounded_rect(point2 position, point2 size, point2 radii, int32_t square_corners);
    void close_path();
    // Replays the shape's path commands (or its basic shape) of the document.
    void add_svg_path(const svg_document& document, const svg_shape& shape);

    point2 current_point() const { return m_current; }
    point2 last_control_point() const { return m_last_control; }
    point2 subpath_start() const { return m_subpath_start; }
    bool subpath_open() const { return m_subpath_open != 0; }

    // --- transform -------------------------------------------------------------------
    // The current matrix becomes t . current (t applies first); the old one is saved.
    const matrix3& push_matrix(const matrix3& t);
    void pop_matrix();
    void set_matrix(const matrix3& m) { m_matrix = m; }
    const matrix3& matrix() const { return m_matrix; }

    // --- edges and scan conversion -----------------------------------------------------
    // Adds the segment from -> to (mapped through the matrix unless in device space).
    void add_edge(point2 from, point2 to, bool in_device_space);
    // Append the start points of the flat pieces of a device-space curve. Subdivision
    // stops at a fixed depth, and pieces wholly outside the clip are not subdivided,
    // so any coordinates finish in bounded time.
    void flatten_quad(const point2* p, double tolerance, array<point2>& out) const;
    void flatten_cubic(const point2* p, double tolerance, array<point2>& out) const;
    void sort_edges();
    void reset_scan();
    void update_active_edges(int32_t row);
    void mask_intervals(uint32_t rule, array<span_interval>& out) const;

    const array<edge>& edges() const { return m_edges; }
    const array<path_vertex>& vertices() const { return m_vertices; }
    const array<active_edge>& active_edges() const { return m_active; }
    int32_t first_row() const { return m_first_row; }
    int32_t end_row() const { return m_end_row; }
    // x min, y min, x max, y max in device pixels; +inf, +inf, -inf, -inf when empty.
    const double* bounding_box() const { return m_bbox; }
    int32_t sample_height() const { return m_sample_height; }

    // --- fills -------------------------------------------------------------------------
    // Fill the current path with the rule (0 hull, 1 even-odd, 2 non-zero), handing
    // every span to the painter.
    void fill_path(target_view& view, paint_state& paint, span_painter painter, uint32_t rule);
    void fill_path_solid(target_view& view, paint_state& paint, uint32_t rule)
    {
        fill_path(view, paint, solid_span_painter, rule);
    }
    // With the SVG paint of the paint state (solid colour or gradient).
    void fill_path_paint(target_view& view, paint_state& paint, uint32_t rule);
    // Three coverage cells per pixel, filtered, painted per channel.
    void fill_path_subpixel(target_view& view, paint_state& paint, uint32_t rule);
    // The spans of one pixel row; the building block of the fills.
    void fill_row(bool subpixel, uint32_t rule, int32_t row, array<coverage_span>& spans);
    void fill_row_aliased(uint32_t rule, int32_t row, array<coverage_span>& spans);
    // On a mask rasteriser: close the open subpath (without a stroke vertex), clear
    // pending and sort the edges for the fills it will clip.
    void finish_mask_path();

    // The canvas forms: target view and paint state from the canvas; the styled fill
    // paints with the style's painter (solid when it has none), the XOR fill with the
    // XOR painter when the style asks for it (solid otherwise).
    void fill_path_paint(canvas& c, uint32_t rule);
    void fill_path_solid(canvas& c, uint32_t rule);
    void fill_path_subpixel(canvas& c, uint32_t rule);
    void fill_path_styled(canvas& c, const draw_style& style, uint32_t rule);
    void fill_path_xor(canvas& c, const draw_style& style, uint32_t rule);

    // --- strokes -----------------------------------------------------------------------
    // Paint a band of `width` user units along the path's polylines: round joins and
    // caps, the union filled once. The path itself is left as it was.
    void stroke_path(target_view& view, paint_state& paint, span_painter painter, double width);
    void stroke_path_solid(target_view& view, paint_state& paint, double width)
    {
        stroke_path(view, paint, solid_span_painter, width);
    }
    void stroke_path_paint(target_view& view, paint_state& paint, double width);
    void stroke_path_paint(canvas& c, double width);
    void stroke_path_solid(canvas& c, double width);
    void stroke_path_styled(canvas& c, const draw_style& style, double width);
    void stroke_path_xor(canvas& c, const draw_style& style, double width);
    // One closed outline: a band from p0 to p1 with half-disc caps.
    void add_capsule(point2 p0, point2 p1, double w0, double w1);
    void add_vertex_capsules(const path_vertex* vertices, int32_t first, int32_t last, double width);
    void add_polyline_stroke(const point2* points, int32_t count, double width);

    // --- glyphs -------------------------------------------------------------------------
    // Draw UTF-8 text glyph by glyph from `origin`, which ends past the text: filled with
    // three cells per pixel, filled in grayscale, or stroked as an outline.
    void fill_text_subpixel(const font_face& font, const text_ref& text, point2& origin,
                            const glyph_run_options& options, target_view& view, paint_state& paint);
    void fill_text_grayscale(const font_face& font, const text_ref& text, point2& origin,
                             const glyph_run_options& options, target_view& view, paint_state& paint);
    void stroke_text_outline(const font_face& font, const text_ref& text, point2& origin,
                             const glyph_run_options& options, target_view& view, paint_state& paint,
                             double outline_width);
    void fill_text_subpixel(const font_face& font, const text_ref& text, point2& origin,
                            const glyph_run_options& options, canvas& c);
    void fill_text_grayscale(const font_face& font, const text_ref& text, point2& origin,
                             const glyph_run_options& options, canvas& c);
    void stroke_text_outline(const font_face& font, const text_ref& text, point2& origin,
                             const glyph_run_options& options, canvas& c, double outline_width);
    // Adds a glyph's contours, mapped by m into user space, to the path; part -1 takes
    // every part of a composite. The indices of the contours added go to `contours`.
    void add_glyph_outline(const glyph_outline& glyph, const matrix3& m, int32_t part, array<int32_t>* contours);

private:
    enum class glyph_paint { subpixel, grayscale, outline };
    void draw_text(const font_face& font, const text_ref& text, point2& origin, const glyph_run_options& options,
                   target_view& view, paint_state& paint, glyph_paint how, double outline_width);
    point2 to_device(point2 p) const { return m_matrix.map(p); }
    // The bounding box and the stroke vertices of a device segment.
    void record_segment(point2 from, point2 to);
    // The sample rows [first_row, end_row) within [clip_y0, clip_y1) that a device segment
    // from top to bottom crosses, its x on the first of them and its step per row (both
    // held within the range that keeps crossings finite); false when none.
    static bool scan_edge(point2 top, point2 bottom, double f, int32_t clip_y0, int32_t clip_y1,
                          int32_t& first_row, int32_t& end_row, double& x, double& dx);
    // Adds a glyph's fill edges from the kept ones of this thread (made on first use);
    // false when the glyph must be built the plain way here.
    bool add_kept_glyph(const font_face& font, int32_t index, const glyph_outline& glyph, const matrix3& m);
    kept_glyph* find_kept_glyph(const font_face& font, int32_t index, const glyph_outline& glyph, const matrix3& m);
    void add_kept_edges(const kept_glyph& k, const matrix3& m);
    bool keep_glyph(kept_glyph& k, const glyph_outline& glyph);
    // Fills a kept glyph, painting it from the coverage runs kept for its fractional x
    // when there are some (`painted` set, no path built) and keeping them otherwise;
    // false when the glyph must be built and filled the plain way.
    bool fill_kept_glyph(const font_face& font, int32_t index, const glyph_outline& glyph, const matrix3& m,
                         uint32_t rule, bool subpixel, target_view& view, paint_state& paint, bool& painted);
    void segment_added(point2 end);
    void add_curve(const point2* device, int32_t count);
    void add_arc_segments(point2 centre, point2 radii, double rotation, double theta1, double theta2,
                          bool sweep);
    // The edges ended by `row` leave the active crossings and those starting by it join,
    // without positions or order (update_active_edges adds both).
    void update_active_set(int32_t row);
    // The active crossings placed on `row` and sorted.
    void place_active_edges(int32_t row);
    void close_for_fill();
    bool prepare_fill();
    void add_coverage(double from, double to, int32_t cells_per_pixel, uint16_t weight);
    void add_cells(double from, double to, int32_t cells_per_pixel, uint16_t weight);
    bool row_is_uniform(int32_t sample) const;
    void walk_row(uint32_t rule, int32_t cells_per_pixel, uint16_t weight, const array<span_interval>* mask);
    bool accumulate_row(bool subpixel, uint32_t rule, int32_t row);
    template <class sink>
    void emit_grayscale(sink&& out);
    template <class sink>
    void emit_subpixel(sink&& out);
    void fill_with(target_view& view, paint_state& paint, span_painter painter, uint32_t rule, bool subpixel);

    int32_t m_nesting = 0;
    array<edge> m_edges;
    array<path_vertex> m_vertices;
    array<active_edge> m_active;
    int32_t m_next_edge = 0;
    int32_t m_active_min_end = INT32_MAX;  // smallest end row of the active edges
    int32_t m_sample_width = 0;
    int32_t m_sample_height = 0;
    int32_t m_pixel_width = 0;
    int32_t m_pixel_height = 0;
    int32_t m_first_row = INT32_MAX;
    int32_t m_end_row = INT32_MIN;
    uint8_t m_pending = 0;
    double m_bbox[4];
    rasteriser_options m_options;
    point2 m_subpath_start;
    uint8_t m_subpath_open = 0;
    point2 m_current{0, 0};
    point2 m_last_control{0, 0};
    matrix3 m_matrix = matrix3::identity();
    array<matrix3> m_matrix_stack;
    rect m_clip;
    rasteriser* m_mask = nullptr;
    // While set, add_edge hands its device segments here instead of making edges.
    array<point2>* m_segment_sink = nullptr;
    // While set, fills also record their coverage runs here, from (m_run_x, m_run_y).
    array<coverage_run>* m_run_sink = nullptr;
    int32_t m_run_x = 0;
    int32_t m_run_y = 0;
    // Coverage cells as running differences: a cell's sum over the current pixel row is
    // the prefix sum of the cells up to it (mod 2^16, exact since sums stay below
    // 65536). One spare cell past the last pixel takes the closing difference.
    array<uint16_t> m_cells;
    bool m_row_uniform = false;  // the last row was scanned once for all its sample rows
    int32_t m_touched_lo = INT32_MAX;
    int32_t m_touched_hi = INT32_MIN;
    // Cells [m_gap_lo, m_gap_hi) of the last row that its scan left without a difference.
    int32_t m_gap_lo = 0;
    int32_t m_gap_hi = 0;
};

template <class F>
void walk_crossings(const active_edge* c, int32_t count, const edge* edges, uint32_t rule, int32_t width, F&& emit)
{
    if (count < 2)
        return;
    if (rule == fill_rule_hull) {
        emit(c[0].x, c[count - 1].x);
        return;
    }
    bool inside = false;
    int32_t sum = 0;
    float previous = c[0].x;
    for (int32_t i = 0; i < count; ++i) {
        bool state = inside;
        if (rule == fill_rule_even_odd) {
            state = !inside;
        } else if (rule == fill_rule_non_zero) {
            sum += edges[c[i].index].winding;
            state = sum != 0;
        }
        if (previous >= float(width))
            return;
        if (inside && previous < c[i].x)
            emit(previous, c[i].x);
        inside = state;
        previous = c[i].x;
    }
}

}  // namespace tessel
