/*
 * Shows a popup list of items and separators; each item takes its caption, shortcut, enabled and
 * checked states from a command found by its id, or from its own fields when none is found.
 * preferred_size gives the box the popup is opened with. arrange then cuts item_rects from the top
 * down, and drawing, hover and clicks all work from those rects. A release over an item runs its
 * command after the frame and deactivates the window.
 */
#include "framework/ui/menu.h"

#include "framework/ui/key_codes.h"

#include "framework/core/main_thread_queue.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/command.h"
#include "framework/ui/font.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/menubar.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"

namespace tessel {

void menu_item::destroy()
{
    caption.clear();
    shortcut.clear();
    command.clear();
}

menu::menu() { flags |= flag_keys_local; }

menu::~menu()
{
    items.destroy();
    item_rects.destroy();
}

int32_t menu::add_item(const menu_item& item) { return items.push(item); }

void menu::add_separator()
{
    menu_item sep;
    sep.flags = menu_item_separator;
    items.push(sep);
}

// Out-of-range indexes and items without a command id give null. This includes -1, when no item is
// hovered, so callers can pass hovered unchecked.
command* menu::item_command(int32_t i) const
{
    if (i < 0 || i >= items.count || items.data[i].command.is_empty())
        return nullptr;
    return find_command(items.data[i].command.view());
}

string menu::item_text(int32_t i) const
{
    if (i < 0 || i >= items.count)
        return string();
    const menu_item& it = items.data[i];
    string shown;
    // The command's caption comes first, then the item's caption, then the command id itself; the
    // result is translated either way.
    if (command* c = item_command(i))
        shown = c->get_caption();
    else
        shown = it.caption.is_empty() ? it.command : it.caption;
    return string::from_text_ref(translate(shown.view()));
}

string menu::item_shortcut(int32_t i) const
{
    // A found command's shortcut text wins over the item's own; an out-of-range index gives an
    // empty string.
    if (command* c = item_command(i))
        return c->shortcut_display;
    return i >= 0 && i < items.count ? items.data[i].shortcut : string();
}

bool menu::item_enabled(int32_t i) const
{
    command* c = item_command(i);
    // Items with no found command, separators included, count as enabled and unchecked.
    return c ? c->is_enabled() : true;
}

bool menu::item_checked(int32_t i) const
{
    command* c = item_command(i);
    return c ? c->is_checked() : false;
}

static int32_t pad_of(float s)
{
    int32_t p = round_px(s);
    return p < 1 ? 1 : p;
}

rect menu::preferred_size(size2)
{
    float s = dpi_scale();
    int32_t pad = pad_of(s);
    int32_t line = round_px(18.0 * s);
    // Height is the padding plus 18*s per item and 3*s per separator. Width is the widest need,
    // but at least 128*s plus padding, plus the shortcut column K. At s=1, three items and a
    // separator give H = 2 + 54 + 3 = 59. A 50-pixel caption needs 50+32+16+16+2 = 116, below the
    // 130 minimum.
    int32_t H = 2 * pad, W = 2 * pad + round_px(128.0 * s), K = 0;
    font* f = get_font(0);
    for (int32_t i = 0; i < items.count; ++i) {
        if (items.data[i].flags & menu_item_separator) {
            H += round_px(3.0 * s);
            continue;
        }
        H += line;
        string caption = item_text(i);
        double w = text_width(f, caption.view(), line);
        int32_t need = round_px(w + round_px(32.0 * s) + round_px(16.0 * s) + round_px(16.0 * s) + 2 * pad);
        if (need > W)
            W = need;
        string sc = item_shortcut(i);
        if (!sc.is_empty()) {
            int32_t k = round_px(text_width(f, translate(sc.view()), line)) + round_px(32.0 * s);
            if (k > K)
                K = k;
        }
    }
    return rect{0, 0, W + K, H};
}

void menu::arrange()
{
    layout_children();
    // Without a window the previous item_rects are kept.
    if (!m_window)
        return;
    float s = dpi_scale();
    int32_t pad = pad_of(s);
    hovered = -1;
    item_rects.clear();
    // Coordinates grow upward. The first item sits just below the top padding and each later one
    // below it, spanning the width inside the padding.
    int32_t top = height() - pad;
    for (const menu_item& it : items) {
        int32_t h = (it.flags & menu_item_separator) ? round_px(3.0 * s) : round_px(18.0 * s);
        item_rects.push(rect{pad, top - h, width() - pad, top});
        top -= h;
    }
    redraw();
}

rect menu::part_rect(int32_t j) const
{
    return j >= 0 && j < item_rects.count ? item_rects.data[j] : empty_rect;
}

void menu::invalidate_item(int32_t i)
{
    if (i >= 0 && i < item_rects.count)
        invalidate(&item_rects.data[i]);
}

void menu::draw(paint_context& pc)
{
    float s = dpi_scale();
    int32_t pad = pad_of(s);
    const rect& R = pc.r;
    if (R.x1 - pad <= R.x0 + pad || R.y1 - pad <= R.y0 + pad)
        return;
    theme* t = get_theme();
    uint32_t base = t->edit;
    uint32_t text = theme::contrast_color(base);
    uint32_t disabled_text = disabled_color(text);
    uint32_t separator = (t->shade_highlight(base) & 0x00ffffffu) | 0xAF000000u;
    draw_style frame;
    frame.fill_colour = base;
    frame.stroke_colour = t->shade(base);
    frame.stroke_width = float(pad);
    pc.cv->draw_rect(R, frame);
    font* f = get_font(0);
    // The shortcut column's width, as measured for the preferred size.
    int32_t K = 0;
    for (int32_t i = 0; i < items.count; ++i) {
        string sc = item_shortcut(i);
        if (!sc.is_empty() && !(items.data[i].flags & menu_item_separator)) {
            int32_t k = round_px(text_width(f, translate(sc.view()), round_px(18.0 * s))) + round_px(32.0 * s);
            if (k > K)
                K = k;
        }
    }
    // Both counts bound the loop, because items added since the last arrange have no rect yet.
    for (int32_t i = 0; i < items.count && i < item_rects.count; ++i) {
        rect I = rect_to_window(item_rects.data[i]);
        if (items.data[i].flags & menu_item_separator) {
            // A separator draws as a bar inset 10*s at the sides and s at top and bottom; at s=1 a
            // 3-pixel separator leaves a 1-pixel line.
            rect line{I.x0 + round_px(10.0 * s), I.y0 + round_px(s), I.x1 - round_px(10.0 * s), I.y1 - round_px(s)};
            if (line.x1 > line.x0 && line.y1 > line.y0) {
                draw_style st;
                st.fill_colour = separator;
                pc.cv->draw_rect(line, st);
            }
            continue;
        }
        if (i == hovered) {
            draw_style st;
            st.fill_colour = t->button_over;
            pc.cv->draw_rect(I, st);
        }
        uint32_t c = item_enabled(i) ? text : disabled_text;
        int32_t h = I.y1 - I.y0;
        if (item_checked(i))
            pc.cv->draw_builtin_icon(builtin_icon_check_mark, h, rect{I.x0 + round_px(8.0 * s), I.y0, I.x0 + h, I.y1}, c);
        string caption = item_text(i);
        fitted_text ft;
        if (fit_text(ft, f, caption.view(), rect{I.x0 + round_px(32.0 * s), I.y0, I.x1, I.y1}, 0.0f, 1.0f))
            draw_fitted_text(*pc.cv, f, caption.view(), ft, c);
        string sc = item_shortcut(i);
        if (!sc.is_empty()) {
            text_ref shown = translate(sc.view());
            // Shortcuts sit in a column of width K that ends 8*s before the item's right edge.
            // Every item uses the same K, so the shortcuts line up.
            int32_t right = I.x1 - round_px(8.0 * s);
            if (fit_text(ft, f, shown, rect{right - K, I.y0, right, I.y1}, 0.0f, 1.0f))
                draw_fitted_text(*pc.cv, f, shown, ft, c);
        }
    }
}

void menu::on_mouse_move(dpoint local, dpoint)
{
    int32_t x = int32_t(local.x), y = int32_t(local.y);
    for (int32_t i = 0; i < item_rects.count; ++i) {
        const rect& r = item_rects.data[i];
        // Only entering a new item repaints, both the old and the new rect, and sets the command's
        // description (or an empty string) as status text. A pointer outside all items keeps the
        // last hover.
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
            if (i == hovered)
                break;
            invalidate_item(hovered);
            hovered = i;
            command* c = item_command(i);
            string d = c ? c->get_description() : string();
            set_status_text(d.view());
            invalidate_item(i);
            return;
        }
    }
    // Items never reach the menu's height, so y at or above it means the pointer is above the
    // menu, where the bar may be. The point is moved into the bar's coordinates, with the y
    // difference negated, so the bar can switch menus.
    if (owner_bar && y >= height()) {
        ipoint p = to_screen(ipoint{x, y});
        ipoint o = owner_bar->to_screen(ipoint{0, 0});
        owner_bar->hover_from_menu(this, ipoint{p.x - o.x, -(p.y - o.y)});
    }
}

void menu::on_mouse_enter()
{
    if (hovered >= 0) {
        invalidate_item(hovered);
        hovered = -1;
    }
}

void menu::on_key(int32_t key, uint8_t pressed_now)
{
    // Escape closes the menu, as a click outside it does.
    if (key != key_escape || !pressed_now)
        return;
    // Deactivating the window closes the popup, which may drop the last reference to the menu; the
    // hold keeps it alive until this returns.
    strong_ref<widget> hold(this);
    release_mouse();
    if (m_window)
        m_window->deactivate();
}

void menu::on_mouse_button(int32_t button, uint8_t state)
{
    if (button != 1)
        return;
    // States 1 and 2 arm a click. Any other state is a release, acted on only when armed, so the
    // release of the press that opened the menu from the bar is ignored.
    if (state == 1 || state == 2) {
        pressed = 1;
        return;
    }
    if (!pressed)
        return;
    pressed = 0;
    strong_ref<widget> hold(this);
    // A release outside every item finds no command and only closes the menu. The command is held
    // by reference and run after the frame, outside this handler that closes the menu.
    if (command* c = item_command(hovered))
        if (c->is_enabled()) {
            strong_ref<command> run(c);
            after_frame_post(main_thread_callable([run] { run->execute(); }));
        }
    if (m_window)
        m_window->deactivate();
    release_mouse();
}

}  // namespace tessel
