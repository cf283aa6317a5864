/*
 * Plots two series of graph_point values in one rectangle, with ply on the x axis and value on the
 * y axis, scaled to ranges that grow as points arrive. add_point clamps each value, stores it and
 * widens the ply and value ranges. clear and reset_ranges return the ranges to an empty state in
 * which min lies above max. draw paints the background first, then a grid with one vertical line
 * per point and the marker ply emphasised, then the series as dots joined by lines, and finally
 * the max and min labels at the two y edges.
 */
#include "views/ui_graph.h"

#include "framework/core/text_format.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/rasteriser.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"

#include <climits>
#include <cmath>
#include <string>

namespace orvane {

using namespace tessel;

ui_graph::ui_graph(const graph_params& p)
{
    draw_when_empty = p.draw_when_empty;
    // A null format falls back to the default, so label_text always has a format.
    value_format = p.format ? p.format : "%0.1lf";
    range_floor = p.range_floor;
    use_range_floor = p.use_range_floor;
    clamp_low = p.clamp_low;
    clamp_high = p.clamp_high;
    reset_ranges();
}

ui_graph::~ui_graph() = default;

void ui_graph::reset_ranges()
{
    // Empty ranges are inverted, with min above max. The first point sets both ends, and draw
    // treats an inverted range as nothing to plot.
    min_ply = INT_MAX;
    max_ply = INT_MIN;
    min_value = INFINITY;
    max_value = -INFINITY;
}

void ui_graph::add_point(int32_t s, graph_point p, double margin)
{
    // Only series 0 and 1 exist, and any other index is ignored.
    if (s < 0 || s > 1)
        return;
    // E.g. clamping to -10..10 turns 25 into 10. With the default bounds (low above high) nothing
    // is clamped.
    if (clamp_low <= clamp_high)
        p.value = p.value < clamp_low ? clamp_low : std::min(p.value, clamp_high);
    series[s].push_back(p);
    min_ply = std::min(min_ply, p.ply);
    max_ply = std::max(max_ply, p.ply);
    // The range is widened, not the point. Value 3 with margin 1 and floor 0 spans 2..4, while
    // value -5 gives -6..-4, both raised to 0.
    double low = p.value - margin, high = p.value + margin;
    if (use_range_floor) {
        low = std::max(range_floor, low);
        high = std::max(range_floor, high);
    }
    min_value = std::min(min_value, std::min(low, high));
    max_value = std::max(max_value, std::max(low, high));
    marker_ply = -1;
    redraw();
}

void ui_graph::clear()
{
    series[0].clear();
    series[1].clear();
    reset_ranges();
    redraw();
}

void ui_graph::set_marker(int32_t ply)
{
    if (ply == marker_ply)
        return;
    marker_ply = ply;
    // With no points there is no grid line to highlight, so nothing is redrawn.
    if (!is_empty())
        redraw();
}

std::string ui_graph::label_text(double value) const
{
    char text[128];
    // Adding 0.0 turns -0.0 into +0.0, so a range end of -0 prints without a minus sign.
    format_text(text, int32_t(sizeof text), value_format, value + 0.0);
    return text;
}

void ui_graph::draw(paint_context& pc)
{
    if (!draw_when_empty && is_empty())
        return;
    theme* t = get_theme();
    if (!t || !pc.cv)
        return;
    canvas& cv = *pc.cv;
    double s = dpi_scale();
    // The background is the edit colour mixed with grey. Its alpha is halved and raised by 127, so
    // an opaque theme gives 254 and a transparent one gives 127.
    uint32_t back = color_mix(t->edit, 0xFF8C8C8Cu, 128);
    back = (back & 0x00FFFFFFu) | (((t->edit >> 24) / 2 + 127) << 24);
    draw_style fill;
    fill.fill_colour = back;
    cv.draw_rect(pc.r, fill);
    // The background is drawn even with no data. The negated test also stops on a NaN range.
    if (min_ply > max_ply || !(min_value <= max_value))
        return;
    int32_t inset = round_px(5 * s);
    rect area{pc.r.x0 + inset, pc.r.y0 + inset, pc.r.x1 - inset, pc.r.y1 - inset};
    if (area.x1 <= area.x0 || area.y1 <= area.y0)
        return;

    // Labels: the maximum along the top, the minimum along the bottom, right-aligned.
    font* bold = get_font(1);
    int32_t strip = round_px(18 * s);
    std::string top_text = label_text(max_value), bottom_text = label_text(min_value);
    // The max label sits at the y1 edge and the min label at y0, matching map, which places
    // max_value at plot.y1.
    rect top_box{area.x0, area.y1 - strip, area.x1, area.y1};
    rect bottom_box{area.x0, area.y0, area.x1, area.y0 + strip};
    fitted_text top_fit, bottom_fit;
    text_ref top_ref = text_ref::from_chars(top_text.data(), int32_t(top_text.size()));
    text_ref bottom_ref = text_ref::from_chars(bottom_text.data(), int32_t(bottom_text.size()));
    bool has_top = bold && fit_text(top_fit, bold, top_ref, top_box, 1.0f, 1.0f, 1.0);
    bool has_bottom = bold && fit_text(bottom_fit, bold, bottom_ref, bottom_box, 1.0f, 1.0f, 1.0);
    double left = area.x1;
    if (has_top)
        left = std::min(left, top_fit.x);
    if (has_bottom)
        left = std::min(left, bottom_fit.x);
    rect plot = area;
    // The plot ends 16 scaled px left of the leftmost label, so no line runs under the text.
    plot.x1 = int32_t(left - 16 * s);
    uint32_t label_colour = theme::contrast_color(t->edit);
    auto draw_labels = [&] {
        if (has_top)
            draw_fitted_text(cv, bold, top_ref, top_fit, label_colour);
        if (has_bottom)
            draw_fitted_text(cv, bold, bottom_ref, bottom_fit, label_colour);
    };
    // A single ply or a flat range would divide by zero below, so only the labels are drawn.
    if (plot.x1 <= plot.x0 || min_ply == max_ply || min_value == max_value) {
        draw_labels();
        return;
    }
    // E.g. a 200 px plot over plies 10..50 gives sx = 5, so ply 30 maps to x0 + 100.
    double sx = double(plot.x1 - plot.x0) / (max_ply - min_ply);
    double sy = double(plot.y1 - plot.y0) / (max_value - min_value);
    auto map = [&](const graph_point& p) {
        return point2{plot.x0 + (p.ply - min_ply) * sx, plot.y0 + (p.value - min_value) * sy};
    };
    rasteriser& r = cv.main_rasteriser();
    auto line = [&](point2 a, point2 b, double width, uint32_t colour) {
        r.begin_path();
        r.move_to(a);
        r.line_to(b);
        cv.paint().value = colour;
        r.stroke_path_solid(cv, width);
    };
    // Pass 1: the grid, series 1 first.
    for (int32_t k = 1; k >= 0; --k) {
        if (series[k].empty())
            continue;
        // The zero line is drawn only when 0 lies in the range. Each vertical line marks one
        // point's ply, and the marker's line is thicker and dark.
        double zero = plot.y0 + (0 - min_value) * sy;
        if (min_value <= 0 && 0 <= max_value)
            line({double(plot.x0), zero}, {double(plot.x1), zero}, 0.5 * s, 0x80FFFFFFu);
        for (const graph_point& p : series[k]) {
            double x = map(p).x;
            bool marked = p.ply == marker_ply;
            line({x, double(plot.y0)}, {x, double(plot.y1)}, (marked ? 1.0 : 0.5) * s,
                 marked ? 0x80000000u : 0x80FFFFFFu);
        }
    }
    // Pass 2: the series, white drawn over black.
    std::vector<point2> mapped;
    // Series 1 is drawn in black first, then series 0 in white on top of it. Each point gets a dot
    // of radius 3 and each pair of neighbours a segment 2.5 wide, both scaled.
    for (int32_t k = 1; k >= 0; --k) {
        uint32_t colour = k == 0 ? 0xFFFFFFFFu : 0xFF000000u;
        mapped.clear();
        for (const graph_point& p : series[k])
            mapped.push_back(map(p));
        cv.paint().value = colour;
        for (const point2& c : mapped) {
            r.begin_path();
            r.add_ellipse(c, {3 * s, 3 * s});
            r.fill_path_solid(cv, fill_rule_non_zero);
        }
        for (size_t i = 1; i < mapped.size(); ++i)
            line(mapped[i - 1], mapped[i], 2.5 * s, colour);
    }
    // Labels come last so they sit above the grid and the series.
    draw_labels();
}

}  // namespace orvane
