/*
 * Drives combobox: a field showing text with a drop arrow, plus a listbox shown in a popup window
 * of its own. The box owns the list for its whole life and reparents it into a new popup window
 * each time it opens. The list's delegates report the chosen row through on_change, close the
 * popup on activate, and restore the opening selection on escape. closed_this_frame, cleared by a
 * one-frame update, keeps the click that closed the popup from opening it again.
 */
#include "framework/ui/combobox.h"

#include "framework/core/main_thread_queue.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/font.h"
#include "framework/ui/listbox.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"

namespace tessel {

combobox::combobox(const combobox_params& p) : popup_width(p.popup_width), align_right(p.align_right)
{
    flags |= p.flags | flag_opaque;
    listbox_params lp;
    lp.r = rect{0, 0, 10, 10};
    lp.options.popup = 1;
    list = make_ref<listbox>(lp);
    // The list lives no longer than the combo box, which owns it: plain pointers do.
    list->on_select_changed = delegate<void()>([this] {
        // A row the list does not hold, such as no selection, changes nothing.
        int32_t r = list->selected_row();
        if (!list->row(r))
            return;
        text = list->row(r)->text;
        redraw();
        on_change(r);
    });
    list->on_activate = delegate<void(int32_t)>([this](int32_t) {
        // Deactivating the popup window runs its deactivate_handler, which closes the popup.
        if (list->get_window())
            list->get_window()->deactivate();
    });
    list->on_escape = delegate<void(int32_t)>([this](int32_t) {
        // Puts back the row that was selected when the popup opened, then closes the popup.
        if (selected >= 0)
            list->select(selected);
        if (list->get_window())
            list->get_window()->deactivate();
    });
}

combobox::~combobox()
{
    // The popup is closed first. The delegates are then emptied because they capture this and the
    // list may be held beyond the box.
    close_popup();
    if (list) {
        list->on_select_changed.reset();
        list->on_activate.reset();
        list->on_escape.reset();
    }
}

void combobox::set_text(const string& t)
{
    text = t;
    redraw();
}

void combobox::close_popup()
{
    // Moving popup out empties the member before send_close runs, so a close reached again from
    // the window's handlers finds nothing to close.
    strong_ref<window> p = static_cast<strong_ref<window>&&>(popup);
    if (p)
        p->send_close();
}

void combobox::popup_geometry(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const
{
    float s = dpi_scale();
    int32_t rh = round_px(18.0 * s);
    int32_t b = round_px(s);
    w = popup_width > 0 ? round_px(popup_width * s) : width();
    // At most 8 rows show. At scale 1, 12 rows give h = 8 * 18 + 1 = 145 and 3 rows give 55; the
    // border adds at least one pixel.
    int32_t rows = list->get_row_count() < 8 ? list->get_row_count() : 8;
    h = rows * rh + (b < 1 ? 1 : b);
    // align_right lines up the popup's right edge with the box's right edge.
    ipoint at = to_screen(ipoint{align_right ? width() - w : 0, 0});
    x = at.x;
    y = at.y;
}

void combobox::open_popup()
{
    window* owner = get_window();
    if (!owner || !owner->app)
        return;
    window_desc d;
    d.app = owner->app;
    popup_geometry(d.x, d.y, d.width, d.height);
    d.owner = owner;
    d.popup = 1;
    d.no_erase = 1;
    d.drop_shadow = 1;
    d.back_buffer = 1;
    d.modal = 1;
    d.background = owner->background;
    // The list of an earlier opening may still sit in its closed window.
    if (list->parent())
        list->remove_from_parent();
    d.root = list.get();
    d.scale = dpi_scale();
    d.quality = 16;
    window* w = window::create(d);
    if (!w)
        return;
    popup = strong_ref<window>(w);
    string n = get_name();
    if (!n.is_empty())
        w->set_name(string::concat(n, string(".popup")));
    // The row selected at opening is kept so that on_escape can restore it.
    selected = list->selected_row();
    // The handler and the posted scroll hold only a weak reference, so they do nothing once the
    // box is gone.
    weak_ref self(this);
    w->deactivate_handler = delegate<void()>([self]() mutable {
        strong_ref<combobox> c = self.lock_as<combobox>();
        if (c && c->is_open()) {
            // The click that closed the popup must not open it again: the mark lasts
            // until the next frame's update, which the box asks for only now.
            c->closed_this_frame = 1;
            c->set_wants_frames(true, false);
            c->close_popup();
        }
    });
    owner->add_child(w);
    list->set_focus();
    list->set_size(d.width, d.height);
    // The scroll runs later from the main-thread queue, after the window has been added and the
    // list sized.
    main_thread_post(main_thread_callable([self]() mutable {
        strong_ref<combobox> c = self.lock_as<combobox>();
        if (c)
            c->list->scroll_to_row(c->list->selected_row(), 4);
    }));
}

void combobox::update(const frame_time&)
{
    // After a frame has passed, the next press may open the popup again, and the box stops asking
    // for frames.
    closed_this_frame = 0;
    set_wants_frames(false);
}

void combobox::on_mouse_button(int32_t button, uint8_t state)
{
    // Acts on the press of button 1, not on its release.
    if (button != 1 || state != 1 || !is_enabled())
        return;
    if (closed_this_frame) {
        closed_this_frame = 0;
        return;
    }
    if (is_open())
        close_popup();
    else
        open_popup();
}

void combobox::on_resize(const rect&)
{
    weak_ref self(this);
    // Deferred through the main-thread queue and guarded by the weak reference. Any resize closes
    // an open popup, whose place was computed from the old geometry.
    main_thread_post(main_thread_callable([self]() mutable {
        strong_ref<combobox> c = self.lock_as<combobox>();
        if (c && c->is_open())
            c->close_popup();
    }));
}

void combobox::draw(paint_context& pc)
{
    theme* t = get_theme();
    bool enabled = is_enabled();
    uint32_t fill = t->edit;
    uint32_t border = (has_flags(flag_hovered) || has_focus()) && enabled ? t->edit_over : t->shade(t->edit);
    uint32_t text_colour = theme::contrast_color(fill);
    if (!enabled) {
        fill = disabled_color(fill);
        border = disabled_color(border);
        text_colour = disabled_color(text_colour);
    }
    float s = dpi_scale();
    draw_style style;
    style.fill_colour = fill;
    style.stroke_colour = border;
    style.stroke_width = has_flags(flag_no_border) ? 0.0f : s;
    pc.cv->draw_rect(pc.r, style);
    font* f = get_font(0);
    if (!f || !f->face)
        return;
    const rect& R = pc.r;
    rect T{R.x0 + round_px(4.0 * s), R.y0 + round_px(s), R.x1 - round_px(4.0 * s), R.y1 - round_px(s)};
    if (T.x1 <= T.x0 || T.y1 <= T.y0)
        return;
    fitted_text ft;
    fit_text(ft, f, text.view(), T, 0.0f, 1.25f);
    rect saved = pc.cv->get_clip();
    pc.cv->narrow_clip(T);
    draw_fitted_text(*pc.cv, f, text.view(), ft, text_colour);
    // The arrow: a triangle pointing down at the field's right end.
    double h = T.y1 - T.y0, u = h / 16, X = T.x1 - h;
    rasteriser& r = pc.cv->main_rasteriser();
    r.begin_path();
    r.move_to(point2{X + 8 * u, T.y0 + 10 * u});
    r.line_to(point2{X + 16 * u, T.y0 + 10 * u});
    r.line_to(point2{X + 12 * u, T.y0 + 6 * u});
    r.close_path();
    draw_style arrow;
    arrow.fill_colour = text_colour;
    pc.cv->paint().value = text_colour;
    r.fill_path_styled(*pc.cv, arrow, fill_rule_non_zero);
    pc.cv->set_clip(saved);
}

}  // namespace tessel
