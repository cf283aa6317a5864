/*
 * Builds, measures, paints and handles the mouse for button. Colours and font come from the
 * widget's style override when it sets them, otherwise from the theme and font_slot. Both draw and
 * icon_hit place the icon through icon_rect, which lays out the same text area that draw uses.
 * Mouse enter and move keep icon_hovered current, and on_mouse_button reads it on a release to
 * choose between on_icon_click and on_click.
 */
#include "framework/ui/button.h"

#include "framework/graphics/canvas.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/app_base.h"
#include "framework/ui/font.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"

#include <climits>

namespace tessel {

// Releases the delegates and strings the params still hold.
void button_params::destroy()
{
    on_click.reset();
    on_icon_click.reset();
    caption.clear();
    icon_name.clear();
}

button::button(button_params& p)
    : on_click(static_cast<delegate<void()>&&>(p.on_click)),
      on_icon_click(static_cast<delegate<void()>&&>(p.on_icon_click)),
      caption(static_cast<string&&>(p.caption)),
      icon_name(static_cast<string&&>(p.icon_name)),
      icon_scale(p.icon_scale),
      font_slot(p.font_slot),
      checked(p.checked),
      border_sides(p.border_sides),
      pad_left(p.pad_left),
      pad_right(p.pad_right)
{
    // flag_opaque is set on every button whatever p.flags holds, because draw fills the whole
    // rectangle.
    flags |= p.flags | flag_opaque;
    m_rect = p.r;
}

font* button::caption_font() const
{
    // A style override that carries its own font wins over font_slot.
    widget_override_info* o = get_style_override();
    return get_font(o && o->has_font ? o->font : font_slot);
}

void button::set_checked(bool on)
{
    // Compares as booleans, so any nonzero checked counts as on and a repeated call causes no
    // redraw.
    if ((checked != 0) == on)
        return;
    checked = on ? 1 : 0;
    redraw();
}

void button::set_text(const string& c)
{
    caption = c;
    // Goes through on_language_changed, the same path a new translation takes, rather than through
    // redraw alone.
    on_language_changed();
}

void button::set_border_sides(int32_t mask)
{
    if (mask == border_sides)
        return;
    border_sides = mask;
    redraw();
}

rect button::preferred_size(size2 hint)
{
    float s = dpi_scale();
    // At scale 1 with no hint, h is 20 and the text may be 18 high; a caption 40 wide with no
    // padding then gives w = 10 + 2 + 40 = 52. Without a font, w stays INT32_MIN unless hint.width
    // is positive.
    int32_t h = hint.height > 0 ? hint.height : round_px(20.0 * s);
    int32_t w = INT32_MIN;
    if (font* f = caption_font()) {
        double tw = text_width(f, translate(caption.view()), h - 2 * round_px(s));
        w = round_px(s * (pad_left + pad_right + 10)) + 2 * round_px(s) + round_px(tw);
    }
    if (hint.width > 0)
        w = hint.width;
    return rect{0, 0, w, h};
}

bool button::icon_rect(rect& out) const
{
    // The icon needs a name, a non-empty rectangle, a font with a face and the name present in the
    // app's icon table; if any of these is missing the result is false.
    if (icon_name.is_empty() || rect_is_empty(m_rect))
        return false;
    font* f = caption_font();
    if (!f || !f->face)
        return false;
    app_base* a = get_app();
    if (!a || !a->find_icon(icon_name.view()))
        return false;
    float s = dpi_scale();
    int32_t rs = round_px(s);
    int32_t pl = round_px(s * (pad_left + 5)), pr = round_px(s * (pad_right + 5));
    rect R = rect_to_window(local_rect());
    // This is the same text area draw uses: inside a one-pixel frame and the padding, where
    // pad_left and pad_right each get 5 more unscaled pixels.
    rect T{R.x0 + rs + pl, R.y0 + rs, R.x1 - rs - pr, R.y1 - rs};
    if (T.x1 <= T.x0 || T.y1 <= T.y0)
        return false;
    int32_t h = T.y1 - T.y0;
    // With icon_scale 0.7 and an 18-pixel text area, the icon is about 13 pixels square and is
    // centred vertically.
    int32_t isz = round_px(h * icon_scale);
    text_ref shown = translate(caption.view());
    int32_t ix;
    if (shown.length > 0) {
        // When a caption is shown, the icon is centred in the right padding, just past the text
        // area's right edge.
        ix = T.x1 + pr / 2 - isz / 2;
    } else {
        fitted_text ft;
        fit_text(ft, f, shown, T, text_anchor(anchor2{0.5f, 0.5f}).x, 1.25f);
        ix = round_px(ft.x + ft.width - h / 2);
    }
    out = rect{ix, T.y0 + (h - isz) / 2, ix + isz, T.y1};
    return true;
}

bool button::icon_hit() const
{
    rect r;
    if (!icon_rect(r) || !m_window)
        return false;
    dpoint m = m_window->mouse;
    return m.x >= r.x0 && m.x < r.x1 && m.y >= r.y0 && m.y < r.y1;
}

void button::on_mouse_button(int32_t b, uint8_t state)
{
    // The capture lasts from the press until any other state arrives, so the release still reaches
    // the button when the pointer has left it.
    if (state == 1 || state == 2)
        capture_mouse();
    else
        release_mouse();
    // Only a release of button 1 over an enabled button counts as a click.
    if (!is_enabled() || b != 1 || state != 0 || !has_flags(flag_hovered))
        return;
    if (icon_hovered)
        on_icon_click();
    else
        on_click();
}

void button::on_mouse_enter()
{
    redraw();
    // icon_hovered is set here as well as in on_mouse_move, so a click right after entering picks
    // the right delegate.
    icon_hovered = icon_hit() ? 1 : 0;
}

void button::on_mouse_leave()
{
    redraw();
    icon_hovered = 0;
}

void button::on_mouse_move(dpoint, dpoint)
{
    // Without an icon delegate, moves leave icon_hovered alone; only entering and leaving set it
    // then.
    if (on_icon_click.is_empty())
        return;
    uint8_t now = icon_hit() ? 1 : 0;
    if (now != icon_hovered) {
        icon_hovered = now;
        redraw();
    }
}

void button::draw(paint_context& pc)
{
    theme* t = get_theme();
    widget_override_info* o = get_style_override();
    uint32_t normal = o && o->has_background ? o->background : t->button;
    uint32_t hover = o && o->has_hover_color ? o->hover_color : t->button_over;
    uint32_t pushed = o && o->has_pushed_color ? o->pushed_color : t->button_pushed;
    bool hovered = has_flags(flag_hovered);
    bool enabled = is_enabled();
    // Hover changes the fill only on an enabled button. A checked button then mixes in the pushed
    // colour with weight 255, or 192 while hovered.
    uint32_t fill = hovered && enabled ? hover : normal;
    uint32_t border = t->shade(fill);
    // The side lines take the shade of the normal colour, so hover and checked state do not change
    // them.
    uint32_t line = t->shade(normal);
    if (checked)
        fill = color_mix(fill, pushed, hovered ? 192 : 255);
    // Unless overridden, the text colour contrasts with the final fill and is chosen before
    // disabling dims every colour.
    uint32_t text = o && o->has_text_color ? o->text_color : theme::contrast_color(fill);
    if (!enabled) {
        fill = disabled_color(fill);
        pushed = disabled_color(pushed);
        border = disabled_color(border);
        text = disabled_color(text);
    }
    float s = dpi_scale();
    const rect& R = pc.r;
    draw_style style;
    style.fill_colour = fill;
    style.stroke_colour = border;
    style.stroke_width = has_flags(flag_no_border) ? 0.0f : s;
    pc.cv->draw_rect(R, style);
    int32_t rs = round_px(s);
    draw_style line_style;
    line_style.fill_colour = line;
    // border_bottom is drawn along R.y0 and border_top along R.y1.
    if (border_sides & border_left)
        pc.cv->draw_rect(rect{R.x0, R.y0, R.x0 + rs, R.y1}, line_style);
    if (border_sides & border_right)
        pc.cv->draw_rect(rect{R.x1 - rs, R.y0, R.x1, R.y1}, line_style);
    if (border_sides & border_bottom)
        pc.cv->draw_rect(rect{R.x0, R.y0, R.x1, R.y0 + rs}, line_style);
    if (border_sides & border_top)
        pc.cv->draw_rect(rect{R.x0, R.y1 - rs, R.x1, R.y1}, line_style);
    font* f = caption_font();
    if (!f || !f->face)
        return;
    int32_t pl = round_px(s * (pad_left + 5)), pr = round_px(s * (pad_right + 5));
    rect T{R.x0 + rs + pl, R.y0 + rs, R.x1 - rs - pr, R.y1 - rs};
    if (T.x1 <= T.x0 || T.y1 <= T.y0)
        return;
    text_ref shown = translate(caption.view());
    fitted_text ft;
    fit_text(ft, f, shown, T, text_anchor(anchor2{0.5f, 0.5f}).x, 1.25f);
    // The clip keeps a long caption inside T. It is restored before the icon is drawn, because the
    // icon sits in the right padding outside T.
    rect saved = pc.cv->get_clip();
    pc.cv->narrow_clip(T);
    draw_fitted_text(*pc.cv, f, shown, ft, text);
    if (icon_name.is_empty())
        return;
    pc.cv->set_clip(saved);
    rect ir;
    if (!icon_rect(ir))
        return;
    icon* i = get_app()->find_icon(icon_name.view());
    uint32_t colour = text;
    if (icon_hovered) {
        colour = color_mix(text, hover, 128);
        // The alpha is about the mean of the two alphas: with both at 255, 255 * 129 / 256 = 128
        // plus 255 / 2 = 127 gives 255.
        uint32_t alpha = ((hover >> 24) * 129 / 256 + (text >> 24) / 2) & 0xff;
        colour = (colour & 0xffffff) | alpha << 24;
    }
    pc.cv->draw_icon(*i, ir.x1 - ir.x0, ir, colour);
}

}  // namespace tessel
