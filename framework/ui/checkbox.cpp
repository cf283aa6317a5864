/*
 * Builds, paints and handles the mouse for checkbox. box_rect gives the square box in local
 * coordinates and serves both the hit tests and the invalidation of only the box when the state or
 * hover mark changes. draw lays out the same square against the paint rectangle and puts the
 * translated text to its right.
 */
#include "framework/ui/checkbox.h"

#include "framework/graphics/canvas.h"
#include "framework/ui/font.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"

#include <cmath>

namespace tessel {

void checkbox_params::destroy()
{
    text.clear();
    on_change.reset();
}

checkbox::checkbox(checkbox_params& p)
    : on_change(static_cast<delegate<void()>&&>(p.on_change)), text(static_cast<string&&>(p.text)), state(p.state)
{
    flags |= p.flags;
    m_rect = p.r;
}

rect checkbox::box_rect() const
{
    if (m_rect.x1 < m_rect.x0)
        return m_rect;
    // The box is a square as tall as the widget less a margin of 3 scaled pixels above and below:
    // a 20-high widget at scale 1 gives a 14-pixel square at (3, 3). An inverted rectangle is
    // returned unchanged.
    int32_t m = round_px(3.0 * dpi_scale());
    int32_t side = height() - 2 * m;
    return rect{m, m, m + side, m + side};
}

static bool inside(const rect& r, dpoint p)
{
    // Coordinates are cut to integers, and the right and bottom edges count as outside.
    int32_t x = int32_t(p.x), y = int32_t(p.y);
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

void checkbox::set_checked(bool on)
{
    int32_t s = on ? 1 : 0;
    if (s == state)
        return;
    state = s;
    rect b = box_rect();
    invalidate(&b);
}

void checkbox::on_mouse_button(int32_t button, uint8_t st)
{
    if (st == 1 || st == 2)
        capture_mouse();
    else
        release_mouse();
    if (button != 1 || st != 0 || !is_enabled() || !has_flags(flag_hovered))
        return;
    // A release over the text alone is ignored, because only the box toggles.
    if (!inside(box_rect(), mouse_position()))
        return;
    // Both -1 and 1 become 0, and 0 becomes 1. Any other value stays as it is, but on_change still
    // runs.
    if (state == -1 || state == 1)
        state = 0;
    else if (state == 0)
        state = 1;
    on_change();
    rect b = box_rect();
    invalidate(&b);
}

void checkbox::on_mouse_enter()
{
    // Entering and leaving both clear the hover mark; on_mouse_move sets it again.
    box_hovered = 0;
    rect b = box_rect();
    invalidate(&b);
}

void checkbox::on_mouse_move(dpoint local, dpoint)
{
    uint8_t now = inside(box_rect(), local) && is_enabled() ? 1 : 0;
    if (now == box_hovered)
        return;
    box_hovered = now;
    rect b = box_rect();
    invalidate(&b);
}

void checkbox::draw(paint_context& pc)
{
    theme* t = get_theme();
    uint32_t box = state == 1 ? t->checkbox_checked : t->edit;
    uint32_t border = box_hovered && is_enabled() ? t->edit_over : t->shade_highlight(box);
    uint32_t mark = theme::contrast_color(box);
    uint32_t text_colour = theme::contrast_color(t->background);
    if (!is_enabled()) {
        box = disabled_color(box);
        border = disabled_color(border);
        mark = disabled_color(mark);
        text_colour = disabled_color(text_colour);
    }
    font* f = get_font(0);
    const rect& R = pc.r;
    if (!f || !f->face || R.x1 <= R.x0 || R.y1 <= R.y0)
        return;
    float s = dpi_scale();
    int32_t m = round_px(3.0 * s);
    // side is taken from the paint rectangle's height, which matches box_rect when the widget is
    // painted at its own height.
    int32_t side = (R.y1 - R.y0) - 2 * m;
    rect b{R.x0 + m, R.y0 + m, R.x0 + m + side, R.y0 + m + side};
    // A widget too low for a box skips drawing it; the text still starts after the margins.
    if (side > 0) {
        draw_style style;
        style.fill_colour = box;
        style.stroke_colour = border;
        style.stroke_width = s;
        pc.cv->draw_rect(b, style);
        if (state == 1)
            pc.cv->draw_builtin_icon(builtin_icon_check_mark, side, b, mark);
    }
    if (text.is_empty())
        return;
    // The text starts 8 scaled pixels right of the box and is drawn only when fit_text succeeds.
    rect area{R.x0 + m + side + round_px(8.0 * s), R.y0 + round_px(s), R.x1, R.y1 - round_px(s)};
    text_ref shown = translate(text.view());
    fitted_text ft;
    if (fit_text(ft, f, shown, area, 0.0f, 1.25f))
        draw_fitted_text(*pc.cv, f, shown, ft, text_colour);
}

}  // namespace tessel
