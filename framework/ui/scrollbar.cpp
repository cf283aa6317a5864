/*
 * Works out the thumb's place and size from the bar's length and range, and turns pointer
 * positions back into range positions. geometry_of gives the thumb length and the span its centre
 * may travel. thumb_rect maps the position into that span and position_from_point maps a pointer
 * back through the same lo and hi, so a press puts the thumb's centre under the pointer. Every
 * change goes through move_to, which clamps unless the range is inverted, invalidates the old and
 * the new thumb and calls on_change when asked.
 */
#include "framework/ui/scrollbar.h"

#include "framework/graphics/canvas.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"

#include <cmath>

namespace tessel {

namespace {

// The thumb's length and half of it, the lowest and highest position of its centre along the bar,
// and the margin m kept free around it, all in pixels.
struct thumb_geometry {
    int32_t length;  // of the thumb
    int32_t half;
    int32_t lo;  // lowest and highest position of its centre
    int32_t hi;
    int32_t m;
};

}  // namespace

scrollbar::scrollbar(const scrollbar_params& p)
    : pos(p.position), minimum(p.range[0]), maximum(p.range[1]), horizontal(p.horizontal)
{
    flags |= p.flags | flag_opaque;
    m_rect = p.r;
}

// The thumb is the bar's length over (extent + 1) less both margins, but never under 24 scaled
// pixels; e.g. a 400-px bar at scale 1 with range 0..9 gives 400/10 - 8 = 32 px, and its centre
// runs from 4 + 16 = 20 to 400 + 16 - 32 - 4 = 380.
static thumb_geometry geometry_of(const scrollbar& b)
{
    float s = b.dpi_scale();
    int32_t L = b.horizontal ? b.width() : b.height();
    thumb_geometry g;
    g.m = round_px(4.0 * s);
    int32_t lmin = round_px(24.0 * s);
    if (lmin < 1)
        lmin = 1;
    // An inverted range counts as an extent of 1, so its thumb is half the bar less the margins.
    double e = b.maximum < b.minimum ? 1.0 : b.maximum - b.minimum;
    int32_t t = round_px(L / (e + 1) - 2 * g.m);
    g.length = t > lmin ? t : lmin;
    g.half = g.length / 2;
    g.lo = g.m + g.half;
    g.hi = L + g.half - g.length - g.m;
    return g;
}

rect scrollbar::thumb_rect() const
{
    thumb_geometry g = geometry_of(*this);
    double f;
    // An inverted range uses the raw position as the fraction, limited to 0..1 below.
    if (inverted()) {
        f = pos;
    } else {
        double e = maximum - minimum;
        // An empty extent (both ends equal: everything fits) shows the thumb at the
        // start instead of dividing 0 by 0.
        f = e > 0 ? (pos - minimum) / e : 0.0;
    }
    // The negated test also turns NaN into 0.
    if (!(f >= 0))
        f = 0;
    if (f > 1)
        f = 1;
    // Vertical bars mirror the fraction, so the minimum sits at hi; position_from_point mirrors
    // the pointer the same way.
    if (!horizontal)
        f = 1 - f;
    // Interpolates between lo and hi, then clamps again, since rounding can step one pixel past
    // either end.
    int32_t c = round_px((1 - f) * g.lo + f * g.hi);
    if (c < g.lo)
        c = g.lo;
    else if (c > g.hi)
        c = g.hi;
    if (horizontal)
        return rect{c - g.half, g.m, c - g.half + g.length, height() - g.m};
    return rect{g.m, c - g.half, width() - g.m, c - g.half + g.length};
}

bool scrollbar::move_to(double x, bool notify)
{
    if (!inverted()) {
        if (x < minimum)
            x = minimum;
        if (x > maximum)
            x = maximum;
    }
    // An unchanged position, after clamping, neither repaints nor notifies, so dragging over the
    // same value costs nothing.
    if (x == pos)
        return false;
    // Both the old and the new thumb areas are invalidated, since the thumb leaves one and enters
    // the other.
    rect old = thumb_rect();
    invalidate(&old);
    pos = x;
    rect now = thumb_rect();
    invalidate(&now);
    if (notify)
        on_change();
    return true;
}

bool scrollbar::set_position(double x) { return move_to(x, true); }
bool scrollbar::set_position_silent(double x) { return move_to(x, false); }

void scrollbar::set_range(drange r)
{
    if (r.min == minimum && r.max == maximum)
        return;
    minimum = r.min;
    maximum = r.max;
    // The position is clamped into the new range and set through set_position, so on_change fires
    // if clamping moved it. The whole bar is redrawn because the thumb's length depends on the
    // range.
    double x = r.min > pos ? r.min : (r.max < pos ? r.max : pos);
    set_position(x);
    redraw();
}

void scrollbar::position_from_point(dpoint p)
{
    // An inverted range ignores the pointer.
    if (inverted())
        return;
    thumb_geometry g = geometry_of(*this);
    int32_t v = round_px(horizontal ? p.x : p.y);
    // Vertical coordinates are mirrored across the centre's span so that they run the same way as
    // in thumb_rect.
    int32_t r = horizontal ? v : g.hi + g.lo - 1 - v;
    if (r < g.lo)
        r = g.lo;
    if (r > g.hi)
        r = g.hi;
    // A span under two pixels is taken as 1, so the division never uses zero or a tiny divisor.
    double span = g.hi - g.lo < 2 ? 1.0 : double(g.hi - g.lo);
    double f = (r - g.lo) / span;
    set_position((1 - f) * minimum + f * maximum);
}

void scrollbar::on_mouse_button(int32_t button, uint8_t state)
{
    if (button != 1)
        return;
    // States 1 and 2 both count as presses. Any other state releases the capture and repaints the
    // thumb, whose shade depends on the capture.
    if (state == 1 || state == 2) {
        capture_mouse();
        position_from_point(mouse_position());
    } else {
        release_mouse();
        rect t = thumb_rect();
        invalidate(&t);
    }
}

void scrollbar::on_mouse_move(dpoint local, dpoint)
{
    if (has_mouse_capture())
        position_from_point(local);
}

void scrollbar::on_mouse_enter()
{
    rect t = thumb_rect();
    invalidate(&t);
}

void scrollbar::on_mouse_leave()
{
    rect t = thumb_rect();
    invalidate(&t);
}

void scrollbar::on_mouse_wheel(double notches) { on_wheel(notches); }

void scrollbar::draw(paint_context& pc)
{
    rect t = rect_to_window(thumb_rect());
    // A thumb with inverted edges, on a bar too short for its margins, draws nothing, not even the
    // track.
    if (t.x1 < t.x0 || t.y1 < t.y0)
        return;
    theme* th = get_theme();
    draw_style back;
    back.fill_colour = th->scrollbar;
    pc.cv->draw_rect(pc.r, back);
    uint32_t c = th->shade(th->scrollbar);
    if (has_flags(flag_hovered) || has_mouse_capture())
        c = th->shade(c);
    draw_style thumb;
    thumb.fill_colour = c;
    pc.cv->draw_rounded_rect(rect_d{double(t.x0), double(t.y0), double(t.x1), double(t.y1)}, 2.0 * dpi_scale(), thumb,
                             0);
}

}  // namespace tessel
