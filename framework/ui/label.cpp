/*
 * A line of text that reacts to clicks. The constructor takes the text and handlers over from
 * label_params. preferred_size and shows_whole_text measure the text with the label's font, and
 * draw fits it into the label less a small inset. The font is the style override's when it has one
 * and slot 0 otherwise. The colour contrasts with the background, or with the theme's button
 * colour when the background is unset.
 */
#include "framework/ui/label.h"

#include "framework/graphics/canvas.h"
#include "framework/ui/font.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"

#include <climits>

namespace tessel {

void label_params::destroy()
{
    text.clear();
    on_click.reset();
    on_double_click.reset();
}

label::label(label_params& p)
{
    flags |= p.flags;
    m_rect = p.r;
    // The text and handlers are moved out; label_params::destroy then clears what remains.
    text = static_cast<string&&>(p.text);
    on_click = static_cast<delegate<void()>&&>(p.on_click);
    on_double_click = static_cast<delegate<void()>&&>(p.on_double_click);
}

font* label::text_font() const
{
    widget_override_info* o = get_style_override();
    return get_font(o && o->has_font ? o->font : 0);
}

void label::set_text(const string& t)
{
    if (t.equals(text))
        return;
    text = t;
    redraw();
}

rect label::preferred_size(size2 hint)
{
    float s = dpi_scale();
    // Without a hint the height is 20 pixels scaled. The text is measured at that height less two
    // scaled pixels; at scale 1 that is 18, giving a width of 10 plus the text width.
    int32_t h = hint.height > 0 ? hint.height : round_px(20.0 * s);
    double tw = text_width(text_font(), translate(text.view()), h - 2 * round_px(s));
    int32_t w = round_px(10.0 * s * s) + round_px(tw);
    if (hint.width > 0)
        w = hint.width;
    return rect{0, 0, w, h};
}

namespace {

// Drawing narrows a line that is too wide by up to this factor before cutting it.
constexpr float max_narrowing = 1.25f;

// The inset of the text above and below, at least a pixel.
int32_t text_inset(float scale)
{
    int32_t m = round_px(scale);
    return m < 1 ? 1 : m;
}

}  // namespace

bool label::shows_whole_text() const
{
    font* f = text_font();
    if (!f || !f->face)
        return true;
    const double line_height = double(height() - 2 * text_inset(dpi_scale()));
    // With no room for a line, only an empty text counts as shown whole.
    if (line_height <= 0)
        return text.is_empty();
    // Drawing may narrow the text by up to 1.25, so a label 100 pixels wide shows text up to 125
    // pixels wide whole.
    return text_width(f, translate(text.view()), line_height) <= double(width()) * max_narrowing;
}

void label::on_mouse_button(int32_t button, uint8_t state)
{
    // The mouse is captured on press so the release arrives even outside. A click fires only on a
    // release while hovered, so moving away before releasing cancels it.
    if (state == 1 || state == 2)
        capture_mouse();
    else
        release_mouse();
    if (!is_enabled() || button != 1)
        return;
    if (state == 0 && has_flags(flag_hovered))
        on_click();
    else if (state == 2 && has_flags(flag_hovered))
        on_double_click();
}

void label::draw(paint_context& pc)
{
    theme* t = get_theme();
    // A zero alpha byte marks the background as unset.
    uint32_t base = (background >> 24) != 0 ? background : t->button;
    uint32_t colour = theme::contrast_color(base);
    widget_override_info* o = get_style_override();
    if (o && o->has_text_color && (o->text_color >> 24) != 0)
        colour = t->shade_highlight(o->text_color);
    if (!is_enabled())
        colour = disabled_color(colour);
    font* f = text_font();
    if (!f || !f->face)
        return;
    int32_t m = text_inset(dpi_scale());
    rect box{pc.r.x0, pc.r.y0 + m, pc.r.x1, pc.r.y1 - m};
    text_ref shown = translate(text.view());
    fitted_text ft;
    if (!fit_text(ft, f, shown, box, text_anchor(anchor2{0, 0.5f}).x, max_narrowing))
        return;
    draw_fitted_text(*pc.cv, f, shown, ft, colour);
}

}  // namespace tessel
