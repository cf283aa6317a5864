/*
 * Lays out a row of title rects sized to their translated captions and opens a title's menu in a
 * new popup window placed under it. The bar tracks which title is hovered and which is open, and
 * keeps only a weak reference to the popup. The popup's deactivate handler clears open and closes
 * the window, so a click, Escape and a switch through hover_from_menu all end a menu through
 * deactivation.
 */
#include "framework/ui/menubar.h"

#include "framework/graphics/canvas.h"
#include "framework/ui/font.h"
#include "framework/ui/menu.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"

namespace tessel {

void menubar_item::destroy()
{
    items.reset();
    caption.clear();
}

menubar::~menubar()
{
    // A menu may outlive the bar in an open popup window: it must not call back.
    for (menubar_item& item : items)
        if (item.items)
            item.items->set_menubar(nullptr);
    items.destroy();
    item_rects.destroy();
}

void menubar::add(const menubar_item& item)
{
    // The menu learns its bar so it can hand over pointer moves above itself; titles are laid out
    // again on every add.
    if (item.items)
        item.items->set_menubar(this);
    items.push(item);
    layout_titles();
}

double menubar::caption_width(int32_t i) const
{
    font* f = get_font(0);
    float s = dpi_scale();
    // An unsized bar measures every caption as 0, so titles added before the first arrange stay
    // 32*s wide until arrange lays them out again.
    if (rect_is_empty(m_rect))
        return 0;
    rect box = rect_to_window(local_rect());
    box.y0 += round_px(s);
    box.y1 -= round_px(s);
    fitted_text ft;
    if (!fit_text(ft, f, translate(items.data[i].caption.view()), box, 0.0f, 1.0f))
        return 0;
    return ft.width;
}

void menubar::layout_titles()
{
    float s = dpi_scale();
    array<rect> fresh;
    int32_t x = 0;
    for (int32_t i = 0; i < items.count; ++i) {
        // Each title is its caption plus 16*s on either side, matching draw's offset. At s=1,
        // captions of 40 and 55 pixels give rects from 0 to 72 and from 72 to 159.
        int32_t w = round_px(32.0 * s + caption_width(i));
        fresh.push(rect{x, 0, x + w, height()});
        x += w;
    }
    bool same = fresh.count == item_rects.count;
    for (int32_t i = 0; same && i < fresh.count; ++i) {
        const rect &a = fresh.data[i], &b = item_rects.data[i];
        same = a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    }
    // Unchanged rects keep the hover and skip the redraw. Changed ones drop the hover, because its
    // index may now point to a different place.
    if (same)
        return;
    hovered = -1;
    item_rects = static_cast<array<rect>&&>(fresh);
    redraw();
}

void menubar::arrange()
{
    layout_children();
    layout_titles();
}

void menubar::on_language_changed() { layout_titles(); }

rect menubar::part_rect(int32_t j) const
{
    return j >= 0 && j < item_rects.count ? item_rects.data[j] : empty_rect;
}

void menubar::invalidate_title(int32_t i)
{
    if (i >= 0 && i < item_rects.count)
        invalidate(&item_rects.data[i]);
}

void menubar::draw(paint_context& pc)
{
    theme* t = get_theme();
    float s = dpi_scale();
    for (int32_t i = 0; i < item_rects.count; ++i)
        if (i == hovered || i == open) {
            draw_style st;
            st.fill_colour = t->button_over;
            pc.cv->draw_rect(rect_to_window(item_rects.data[i]), st);
        }
    font* f = get_font(0);
    uint32_t colour = theme::contrast_color(t->background);
    rect box = pc.r;
    box.y0 += round_px(s);
    box.y1 -= round_px(s);
    for (int32_t i = 0; i < items.count && i < item_rects.count; ++i) {
        text_ref caption = translate(items.data[i].caption.view());
        fitted_text ft;
        if (!fit_text(ft, f, caption, box, 0.0f, 1.0f))
            continue;
        // Captions are fitted in the bar's box, then moved onto their title, 16*s past its left
        // edge.
        ft.x += item_rects.data[i].x0 + round_px(16.0 * s);
        draw_fitted_text(*pc.cv, f, caption, ft, colour);
    }
}

void menubar::on_mouse_move(dpoint local, dpoint)
{
    int32_t x = int32_t(local.x), y = int32_t(local.y);
    int32_t now = -1;
    for (int32_t i = 0; i < item_rects.count; ++i) {
        const rect& r = item_rects.data[i];
        // Titles don't overlap, so at most one matches; only the two titles whose state changed
        // are repainted.
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
            now = i;
    }
    if (now == hovered)
        return;
    invalidate_title(hovered);
    hovered = now;
    invalidate_title(now);
}

void menubar::on_mouse_leave()
{
    hovered = -1;
    redraw();
}

void menubar::on_mouse_button(int32_t button, uint8_t state)
{
    // Menus open on the press itself, at the point mouse_position gives.
    if (button != 1 || state != 1)
        return;
    dpoint m = mouse_position();
    int32_t x = int32_t(m.x), y = int32_t(m.y);
    for (int32_t i = 0; i < item_rects.count; ++i) {
        const rect& r = item_rects.data[i];
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
            open_menu(i);
            return;
        }
    }
}

window* menubar::open_window() const
{
    strong_ref<window> w = const_cast<weak_ref&>(m_popup).lock_as<window>();
    // A window whose native handle is gone counts as closed.
    return w && w->native_handle() ? w.get() : nullptr;
}

void menubar::open_menu(int32_t i)
{
    if (i < 0 || i >= items.count || !m_window)
        return;
    strong_ref<menu> M = items.data[i].items;
    if (!M)
        return;
    if (M->parent())
        M->remove_from_parent();
    if (hovered >= 0) {
        invalidate_title(hovered);
        hovered = -1;
    }
    if (open >= 0) {
        invalidate_title(open);
        open = -1;
    }
    // The menu is measured while attached to the bar, then detached again before the popup window
    // takes it as root.
    add_child(M.get());
    rect P = M->preferred_size(size2{0, 0});
    remove_child(M.get());
    ipoint S = to_screen(ipoint{P.x0, P.y0});
    window_desc d;
    d.app = m_window->app;
    // The popup starts at the bar's screen origin, moved right to the title's left edge, and is
    // exactly the preferred size.
    d.x = item_rects.data[i].x0 + S.x;
    d.y = S.y;
    d.width = P.x1 - P.x0;
    d.height = P.y1 - P.y0;
    d.owner = m_window;
    d.popup = 1;
    d.no_erase = 1;
    d.drop_shadow = 1;
    d.back_buffer = 1;
    d.background = m_window->background;
    d.root = M.get();
    d.attach_to = m_window;
    d.scale = dpi_scale();
    d.quality = 16;
    d.modal = 1;
    window* w = window::create(d);
    if (!w)
        return;
    string n = get_name();
    if (!n.is_empty())
        w->set_name(string::concat(n, string(".popup")));
    m_popup.from_object(w);
    // Weak both ways: the window keeps its handler, and neither may keep the other.
    weak_ref bar(this), popup(w);
    w->deactivate_handler = delegate<void()>([bar, popup]() mutable {
        strong_ref<menubar> b = bar.lock_as<menubar>();
        if (b && b->open >= 0) {
            b->invalidate_title(b->open);
            b->open = -1;
        }
        if (strong_ref<window> p = popup.lock_as<window>())
            p->send_close();
    });
    open = i;
    invalidate_title(i);
    M->set_focus();
    // Focus lets Escape reach the menu. The capture sends it pointer moves outside itself,
    // including above it onto the bar, and the release of the press that opened it.
    M->capture_mouse();
    M->set_size(d.width, d.height);
    on_open(M.get());
}

void menubar::hover_from_menu(menu* m, ipoint p)
{
    for (int32_t i = 0; i < item_rects.count; ++i) {
        const rect& r = item_rects.data[i];
        if (p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1) {
            // A title already open is left alone. Otherwise the current popup is deactivated,
            // which runs its handler, before the new menu opens.
            if (i == open)
                return;
            if (m->get_window())
                m->get_window()->deactivate();
            open_menu(i);
            return;
        }
    }
}

}  // namespace tessel
