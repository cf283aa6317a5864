/*
 * Builds and drives a tab strip: a bar of toggle buttons, with an optional page area below it and
 * an optional pick list beside it, all built the first time they are needed. Each tab has a list
 * of weak references to page widgets. Selecting a tab shows its pages and hides those of the tab
 * checked before, by moving their hide counts, so pages can sit anywhere in the window. The bar
 * scrolls sideways through a pixel offset that clamp_scroll keeps in bounds and that follows the
 * selected tab after resizes and layouts. The pick list mirrors the tabs and selects a tab from
 * the chosen row.
 */
#include "framework/ui/tab_dock.h"

#include "framework/ui/button.h"
#include "framework/ui/combobox.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"

namespace tessel {

// Ids other than 1 and 2 give an empty name.
text_ref builtin_icon_name(int32_t id)
{
    if (id == 1)
        return text_ref::literal("*simple_check_mark");
    if (id == 2)
        return text_ref::literal("*simple_tab_close");
    return text_ref();
}

tab_dock::tab_dock(const tab_dock_params& p) : has_page_area(p.has_page_area), has_pick_list(p.has_pick_list)
{
    flags |= flag_fill_window;
}

tab_dock::~tab_dock()
{
    pages.destroy();
    tabs.destroy();
}

// Runs only once, since root is set on the first call. With a pick list, the bar shares a 20-px
// row with an 18-px combobox; otherwise it fills the row alone. Parts get names made from the
// dock's name, but only when the dock has one.
void tab_dock::build()
{
    if (root)
        return;
    layout_params lp;
    strong_ref<layout> r = layout::vertical(lp);
    add_child(r.get());
    root = r.get();
    strong_ref<layout> bar = layout::horizontal(lp);
    tab_bar = bar.get();
    string n = get_name();
    auto name_part = [&n](widget* w, const char* part) {
        if (!n.is_empty())
            w->set_name(string::concat(n, string(part)));
    };
    name_part(tab_bar, ".bar");
    strong_ref<layout> row;
    if (has_pick_list) {
        row = layout::horizontal(lp);
        r->add(row.get(), size_px(20));
        row->add(bar.get(), size_weight(1));
    } else {
        r->add(bar.get(), size_px(20));
    }
    if (has_page_area) {
        strong_ref<layout> pa = layout::horizontal(lp);
        page_area = pa.get();
        name_part(page_area, ".pages");
        r->add(pa.get(), size_weight(1));
    }
    if (has_pick_list) {
        combobox_params cp;
        cp.popup_width = 256;
        cp.align_right = 1;
        strong_ref<combobox> c = make_ref<combobox>(cp);
        pick_list = c.get();
        name_part(pick_list, ".pick");
        if (!n.is_empty())
            pick_list->list->set_name(string::concat(n, string(".pick.list")));
        row->add(c.get(), size_px(18));
        pick_list->list->on_select_changed = delegate<void()>([this] { pick_selected(); });
        refresh_pick_list();
    }
}

button* tab_dock::add_tab(button_params& p, bool at_front)
{
    p.flags |= flag_no_wheel | flag_no_border;
    p.border_sides |= border_right;
    // Only the first tab added starts checked. Every tab is padded to at least 8 px on each side.
    p.checked = tabs.count == 0 ? 1 : 0;
    if (p.pad_left < 8)
        p.pad_left = 8;
    if (p.pad_right < 8)
        p.pad_right = 8;
    strong_ref<button> b = make_ref<button>(p);
    return add_tab_button(b.get(), at_front);
}

button* tab_dock::add_tab_button(button* b, bool at_front)
{
    // Holds the button alive while it moves into the bar, whatever the caller keeps.
    strong_ref<button> hold(b);
    build();
    if (at_front) {
        tab_bar->add_first(b, size_auto());
        tabs.insert_at(0, b);
    } else {
        tab_bar->add(b, size_auto());
        tabs.push(b);
    }
    refresh_pick_list();
    // Any earlier list for this button is emptied, so pages from before are not tied to it.
    find_pages(b, true)->pages.clear();
    restyle_tab(b);
    // A click on the tab selects it.
    b->on_click = delegate<void()>([this, b] { select_tab(b); });
    return b;
}

tab_dock::page_list* tab_dock::find_pages(button* tab, bool create)
{
    // A linear search; when create is false, a tab without a list gives null.
    for (page_list& p : pages)
        if (p.tab == tab)
            return &p;
    if (!create)
        return nullptr;
    pages.push(page_list{tab, {}});
    // The pointer points into pages, so it becomes invalid after the next push or removal.
    return &pages.data[pages.count - 1];
}

void tab_dock::select_tab(button* b)
{
    // A null or already checked tab does nothing, so clicking the current tab does not change its
    // pages' hide counts.
    if (!b || b->checked)
        return;
    button* previous = nullptr;
    // Every tab except b is unchecked, and the tab checked before is remembered as the one whose
    // pages must hide.
    for (button* t : tabs) {
        if (t->checked)
            previous = t;
        t->set_checked(t == b);
        restyle_tab(t);
    }
    for (page_list& p : pages) {
        if (p.tab != b && p.tab != previous)
            continue;
        // Pages that went are let go here and when a page joins their tab, so a
        // list holds no more dead entries than pages were ever added to it.
        int32_t delta = p.tab == b ? -1 : 1;
        for (int32_t i = 0; i < p.pages.count;) {
            if (strong_ref<widget> page = p.pages.data[i].lock_as<widget>()) {
                page->change_hide_count(delta);
                ++i;
            } else {
                // remove_swap moves the last entry into slot i, so i is not advanced here.
                p.pages.remove_swap(i);
            }
        }
    }
    scroll_into_view(b);
}

void tab_dock::scroll_into_view(button* b)
{
    // A button whose horizontal extent is inverted is skipped.
    if (!tab_bar || b->m_rect.x0 > b->m_rect.x1)
        return;
    int32_t W = tab_bar->width();
    // A tab past the left edge raises the offset by its overhang, and one past the right edge
    // lowers it; e.g. x1 = 530 in a 500-px bar adds -30.
    if (b->m_rect.x0 < 0)
        scroll += -b->m_rect.x0;
    else if (b->m_rect.x1 >= W)
        scroll += W - b->m_rect.x1;
    clamp_scroll();
}

void tab_dock::restyle_tab(button* b)
{
    theme* t = get_theme();
    // The checked tab gets a fixed highlight colour, font slot 1 and a bottom border. The others
    // get the edit's contrast colour with alpha 0xE0, font slot 0 and no bottom border.
    uint32_t colour = b->checked ? t->shade_highlight(0xff0080ffu)
                                 : (theme::contrast_color(t->edit) & 0x00ffffffu) | 0xE0000000u;
    b->set_border_sides(b->checked ? (b->border_sides | border_bottom) : (b->border_sides & ~border_bottom));
    widget_override_info o;
    o.text_color = colour;
    o.has_text_color = 1;
    o.pushed_color = t->edit;
    o.has_pushed_color = 1;
    o.font = b->checked ? 1 : 0;
    o.has_font = 1;
    b->set_style_override(o);
}

bool tab_dock::add_page_widget(widget* w, button* tab)
{
    if (!w)
        return false;
    // Dead entries are dropped during the search, and a page already in the list is not added a
    // second time.
    page_list* p = find_pages(tab, true);
    for (int32_t i = 0; i < p->pages.count;) {
        strong_ref<widget> alive = p->pages.data[i].lock_as<widget>();
        if (!alive) {
            p->pages.remove_swap(i);
            continue;
        }
        if (alive.get() == w)
            return true;
        ++i;
    }
    p->pages.push(weak_ref(w));
    // A page of an unchecked tab starts hidden through one extra hide count, which select_tab
    // takes away.
    if (!tab->checked)
        w->change_hide_count(1);
    return true;
}

bool tab_dock::remove_tab(button* b)
{
    int32_t index = -1;
    for (int32_t i = 0; i < tabs.count; ++i)
        if (tabs.data[i] == b)
            index = i;
    if (index < 0)
        return false;
    strong_ref<button> hold(b);
    tabs.remove_at(index);
    bool was_checked = b->checked != 0;
    for (int32_t i = 0; i < pages.count; ++i) {
        if (pages.data[i].tab != b)
            continue;
        // Pages of a removed checked tab get the one hide count that deselecting would give them;
        // pages of an unchecked tab already have it.
        if (was_checked)
            for (weak_ref& w : pages.data[i].pages)
                if (strong_ref<widget> page = w.lock_as<widget>())
                    page->change_hide_count(1);
        pages.remove_at(i);
        break;
    }
    b->remove_from_parent();
    if (was_checked && tabs.count > 0) {
        // The tab that moved into the removed index is clicked to take over, or the last tab when
        // the removed one was last.
        button* next = tabs.data[index < tabs.count ? index : tabs.count - 1];
        next->set_visible(true);
        next->click();
    }
    refresh_pick_list();
    return true;
}

void tab_dock::show_tab_bar(bool on)
{
    if (tab_bar)
        tab_bar->set_visible(on);
}

bool tab_dock::is_tab_bar_visible() const { return tab_bar && tab_bar->is_visible(); }

void tab_dock::clamp_scroll()
{
    if (!tab_bar)
        return;
    // The offset is zero or negative: tabs only ever scroll left.
    if (scroll > 0)
        scroll = 0;
    int32_t S = 0;
    for (int32_t i = 0; i < tab_bar->child_count(); ++i)
        S += tab_bar->child(i)->width();
    // The bar's width, not the dock's: with a pick list the bar is narrower, and the
    // dock's width would let the last tab stay half hidden behind the list.
    int32_t W = tab_bar->width();
    // The offset may go down until the tabs end a quarter of the bar in from its right edge; e.g.
    // bar 400 and tabs 1000 give 400 - 100 - 1000 = -700, so the tabs end at 300.
    int32_t low = W - W / 4 - S;
    if (scroll < low)
        scroll = low;
    // Tabs that all fit in the bar are never scrolled.
    if (S < W)
        scroll = 0;
    tab_bar->set_scroll_offset(scroll);
}

void tab_dock::on_mouse_wheel(double notches)
{
    // One notch is 64 scaled pixels; positive notches move the tabs to the right.
    scroll += round_px(64.0 * dpi_scale() * notches);
    clamp_scroll();
}

void tab_dock::on_resize(const rect&)
{
    if (!root)
        build();
    root->set_size(width(), height());
    int32_t sel = selected_index();
    // With no tab selected, the offset is only clamped again.
    if (sel < 0) {
        clamp_scroll();
        return;
    }
    scroll_into_view(tabs.data[sel]);
}

void tab_dock::arrange()
{
    if (!root)
        build();
    layout_children();
    int32_t sel = selected_index();
    if (sel >= 0)
        scroll_into_view(tabs.data[sel]);
}

void tab_dock::on_first_update(const frame_time&)
{
    // Tabs added before the dock joined a window took the default theme's colours.
    on_style_changed();
}

void tab_dock::on_style_changed()
{
    for (button* b : tabs)
        restyle_tab(b);
}

void tab_dock::refresh_pick_list()
{
    if (!pick_list)
        return;
    listbox* l = pick_list->list.get();
    l->clear();
    for (button* b : tabs) {
        listbox_row r;
        r.text = b->caption;
        r.user = b;
        l->add_row(r);
    }
}

void tab_dock::pick_selected()
{
    listbox* l = pick_list->list.get();
    const listbox_row* r = l->row(l->selected_row());
    if (!r)
        return;
    // The row's button must still be a tab with the same caption, so a list that has fallen behind
    // the tabs does nothing.
    for (button* b : tabs)
        if (b == r->user && b->caption.equals(r->text)) {
            b->set_visible(true);
            b->click();
            return;
        }
}

int32_t tab_dock::selected_index() const
{
    for (int32_t i = 0; i < tabs.count; ++i)
        if (tabs.data[i]->checked)
            return i;
    return -1;
}

rect tab_dock::part_rect(int32_t j) const
{
    // A tab index out of range, or a tab not in a window, gives empty_rect.
    if (j < 0 || j >= tabs.count || !tabs.data[j]->get_window())
        return empty_rect;
    // In the dock's coordinates.
    button* b = tabs.data[j];
    rect w = b->rect_to_window(b->local_rect());
    ipoint o = window_origin();
    // Window coordinates minus the dock's own window origin.
    return rect{w.x0 - o.x, w.y0 - o.y, w.x1 - o.x, w.y1 - o.y};
}

}  // namespace tessel
