/*
 * Implements the canvas's drawing calls. Each call stores the colour in m_paint.value and then
 * builds a path in the main rasteriser and fills or strokes it onto the target. Plain rectangles
 * may skip the rasteriser and paint solid spans straight into the target. While a compound path is
 * open, rectangles and rounded rectangles only add their outlines, and end_compound_path fills and
 * strokes them. Built-in icons come from point tables scaled to the icon size, and picture icons
 * are drawn as SVG with the mask attached.
 */
#include "framework/graphics/canvas.h"

#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/svg_document.h"

#include <cmath>
#include <iterator>

namespace tessel {

namespace {

// The top byte of a 0xAARRGGBB colour; the drawing calls skip a part whose alpha is 0.
uint32_t alpha_of(uint32_t colour) { return colour >> 24; }

// Outline points of the built-in icons on a 16 x 16 grid, y up.
constexpr point2 check_mark_points[] = {{3, 6}, {4, 6}, {6, 4}, {7, 4}, {11, 13}, {12, 13}, {7, 3}, {6, 3}};
// Sixteen corners of an X shape, traced in order as one closed outline.
constexpr point2 tab_close_points[] = {{1, 2},  {2, 1},  {7, 6}, {8, 6}, {13, 1}, {14, 2}, {9, 7}, {9, 8},
                                       {14, 13}, {13, 14}, {8, 9}, {7, 9}, {2, 14}, {1, 13}, {6, 8}, {6, 7}};

}  // namespace

// Both rasterisers get the same size and options, so the mask covers exactly the pixels the main
// one draws.
canvas::canvas(int32_t width, int32_t height, const rasteriser_options& options)
    : m_main(width, height, options), m_mask(width, height, options)
{
}

// Both are resized together so the mask keeps matching the main rasteriser's area.
void canvas::resize(int32_t width, int32_t height)
{
    m_main.resize(width, height);
    m_mask.resize(width, height);
}

// Only the oversampling field changes; each rasteriser's other options are read back and kept.
void canvas::set_quality(int32_t oversampling)
{
    for (rasteriser* r : {&m_main, &m_mask}) {
        rasteriser_options o = r->options();
        o.oversampling = oversampling;
        r->set_options(o);
    }
}

void canvas::set_subpixel_bgr(bool bgr)
{
    for (rasteriser* r : {&m_main, &m_mask}) {
        rasteriser_options o = r->options();
        o.bgr_order = bgr ? 1 : 0;
        r->set_options(o);
    }
}

void canvas::set_clip(const rect& r) { m_main.clip_to(r, true); }

void canvas::narrow_clip(const rect& r) { m_main.clip_to(r, false); }

// Only y is divided by the oversampling factor; x is left as is. For example, a stored y range of
// 40..80 with oversampling 4 comes back as 10..20.
rect canvas::get_clip() const
{
    rect c = m_main.clip();
    int32_t f = m_main.options().oversampling;
    if (!rect_is_empty(c) && f > 1) {
        c.y0 /= f;
        c.y1 /= f;
    }
    return c;
}

void canvas::draw_rect(const rect& r, const draw_style& style)
{
    if (rect_is_empty(r) || !m_target.target)
        return;
    // The border width is rounded to whole pixels. With r {0,0,10,10} and a width of 2, inner is
    // {2,2,8,8}; with a width of 6, inner is {6,6,4,4}, which is empty, so no border is drawn.
    int32_t w = int32_t(std::lround(style.stroke_width));
    bool opaque_border = w > 0 && alpha_of(style.stroke_colour) == 255;
    rect inner{r.x0 + w, r.y0 + w, r.x1 - w, r.y1 - w};
    bool inner_empty = inner.x0 > inner.x1 || inner.y0 > inner.y1;
    m_paint.value = style.fill_colour;
    if (alpha_of(style.fill_colour) != 0) {
        const rect& area = opaque_border ? inner : r;
        if (area.x0 <= area.x1 && area.y0 <= area.y1) {
            // The direct span path is used only with no compound path, no mask and no xor; any of
            // these needs the rasteriser's path fill instead.
            if (!m_compound && !m_main.mask() && !style.xor_mode) {
                // Straight to the painter: the whole clipped rectangle, whose edge an
                // opaque border then covers.
                const image& t = *m_target.target;
                rect c = rect_intersect(rect_intersect(r, get_clip()), rect{0, 0, t.width, t.height});
                if (!rect_is_empty(c)) {
                    for (int32_t y = c.y0; y < c.y1; ++y) {
                        // Each row is one span at full coverage, limited to the clip and to the
                        // target's bounds.
                        coverage_span span{float(c.x0), float(c.x1), y, 0xFFFFFFFFu};
                        dispatch_span(&m_main, span, m_target, m_paint, solid_span_painter);
                    }
                }
                if (w == 0)
                    return;
            } else {
                // Inside a compound path the rectangle only adds its outline; the fill happens in
                // end_compound_path.
                if (!m_compound)
                    m_main.begin_path();
                m_main.add_rounded_rect({double(area.x0), double(area.y0)},
                                        {double(area.x1) - area.x0, double(area.y1) - area.y0}, {0, 0}, 0);
                if (!m_compound)
                    m_main.fill_path_xor(*this, style, uint32_t(style.fill_rule));
            }
        }
    }
    // Borders are never drawn for rectangles inside a compound path.
    if (m_compound || w <= 0 || alpha_of(style.stroke_colour) == 0)
        return;
    m_paint.value = style.stroke_colour;
    if (inner_empty)
        return;
    // A ring of w pixels inside r: the outer contour and the inner one running the
    // other way.
    m_main.begin_path();
    m_main.move_to({double(r.x0), double(r.y0)});
    m_main.line_to({double(r.x1), double(r.y0)});
    m_main.line_to({double(r.x1), double(r.y1)});
    m_main.line_to({double(r.x0), double(r.y1)});
    m_main.close_path();
    // Because the inner contour winds the other way, its area stays unfilled under both the
    // non-zero and the even-odd rule.
    m_main.move_to({double(inner.x0), double(inner.y0)});
    m_main.line_to({double(inner.x0), double(inner.y1)});
    m_main.line_to({double(inner.x1), double(inner.y1)});
    m_main.line_to({double(inner.x1), double(inner.y0)});
    m_main.close_path();
    m_main.fill_path_xor(*this, style, uint32_t(style.fill_rule));
}

void canvas::draw_rounded_rect(const rect_d& r, double radius, const draw_style& style, int32_t square_corners)
{
    // The negated test also rejects a NaN coordinate.
    if (!(r.x0 <= r.x1) || !m_target.target)
        return;
    m_paint.value = style.fill_colour;
    if (!m_compound)
        m_main.begin_path();
    m_main.add_rounded_rect({r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0}, {radius, radius}, square_corners);
    if (m_compound)
        return;
    if (alpha_of(style.fill_colour) != 0)
        m_main.fill_path_styled(*this, style, uint32_t(style.fill_rule));
    else
        m_main.clear_pending();
    if (style.stroke_width > 0 && alpha_of(style.stroke_colour) != 0) {
        m_paint.value = style.stroke_colour;
        m_main.stroke_path_styled(*this, style, style.stroke_width);
    }
}

void canvas::begin_compound_path()
{
    m_main.begin_path();
    m_compound = 1;
}

void canvas::end_compound_path(const draw_style& style)
{
    m_compound = 0;
    if (!m_target.target) {
        // Drops the outlines collected since begin_compound_path, so the next path does not start
        // with them.
        m_main.clear_pending();
        return;
    }
    m_paint.value = style.fill_colour;
    if (alpha_of(style.fill_colour) != 0)
        m_main.fill_path_xor(*this, style, uint32_t(style.fill_rule));
    else
        m_main.clear_pending();
    if (style.stroke_width > 0 && alpha_of(style.stroke_colour) != 0) {
        m_paint.value = style.stroke_colour;
        m_main.stroke_path_xor(*this, style, style.stroke_width);
    }
}

void canvas::draw_text(const font_face& font, const text_ref& text, point2 origin, const glyph_run_options& options,
                       const text_style& style)
{
    if (!m_target.target)
        return;
    // The outline is drawn before the fill, so the glyph fill lies on top of it.
    if (style.outline_width > 0 && alpha_of(style.outline_colour) != 0) {
        m_paint.value = style.outline_colour;
        // Each pass gets its own copy of origin, so both passes start from the same point.
        point2 o = origin;
        m_main.stroke_text_outline(font, text, o, options, *this, style.outline_width);
    }
    if (alpha_of(style.colour) != 0) {
        m_paint.value = style.colour;
        point2 o = origin;
        if (options.subpixel)
            m_main.fill_text_subpixel(font, text, o, options, *this);
        else
            m_main.fill_text_grayscale(font, text, o, options, *this);
    }
}

void canvas::draw_builtin_icon(int32_t id, int32_t size, const rect& r, uint32_t colour)
{
    // An empty rectangle has no origin to draw from.
    if (id == builtin_icon_none || rect_is_empty(r) || !m_target.target)
        return;
    // Any id other than tab_close draws the check mark.
    const point2* points = id == builtin_icon_tab_close ? tab_close_points : check_mark_points;
    int32_t count = id == builtin_icon_tab_close ? int32_t(std::size(tab_close_points))
                                                 : int32_t(std::size(check_mark_points));
    m_paint.value = colour;
    m_main.begin_path();
    for (int32_t i = 0; i < count; ++i) {
        // Grid points are scaled by size/16 and offset by the rectangle's corner; at size 32,
        // point (11,13) lands at (22,26) from r's corner.
        point2 p{points[i].x * size / 16 + r.x0, points[i].y * size / 16 + r.y0};
        if (i == 0)
            m_main.move_to(p);
        else
            m_main.line_to(p);
    }
    m_main.close_path();
    m_main.stroke_path_solid(*this, 1.5 * ui_scale);
    m_main.fill_path_solid(*this, fill_rule_non_zero);
}

void canvas::draw_icon(const icon& i, int32_t size, const rect& r, uint32_t colour)
{
    if (!i.document) {
        if (i.builtin != builtin_icon_none)
            draw_builtin_icon(i.builtin, size, r, colour);
        return;
    }
    const svg_document& d = *i.document;
    // The scale goes through float. A zero height gives a non-finite or NaN value, which the check
    // below rejects.
    double f = float(double(size) / d.height);
    // A document without a height cannot be scaled to the icon.
    if (!std::isfinite(f) || !(d.height > 0))
        return;
    // Document x right and y down to the icon's corner, y up.
    matrix3 m{{f, 0, 0, 0, -f, 0, r.x0 - d.view_box[0] * f, d.view_box[3] * f + r.y0, 1}};
    // Under m, a document point (view_box[0], view_box[3]) maps to (r.x0, r.y0), so the view box's
    // largest y lands on the icon's bottom edge. The mask is attached only for this draw, so SVG
    // clip paths never limit other drawing.
    attach_mask();
    draw_svg(d, m);
    detach_mask();
}

}  // namespace tessel
