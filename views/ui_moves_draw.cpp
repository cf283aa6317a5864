// ui_moves: painting of the items, mouse, wheel and keys. Every handler moves the
// selection only through select_item, so each change reaches the tab's move_selected.
#include "chess/pgn_game.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"
#include "views/ui_edit_move.h"
#include "views/ui_moves.h"

#include <cmath>
#include <cstdlib>

namespace orvane {

using namespace tessel;

namespace {

// Each channel of a weighted 127/255 and b 128/255 in linear light.
uint32_t half_mix_rgb(uint32_t a, uint32_t b)
{
    // The result's alpha byte is 0, and callers OR in their own.
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 24; shift += 8)
        out |= uint32_t(blend_linear(uint8_t(a >> shift), uint8_t(b >> shift), 128)) << shift;
    return out;
}

}  // namespace

void ui_moves::draw(paint_context& pc)
{
    theme* th = get_theme();
    if (!th || !pc.cv)
        return;
    uint32_t text = theme::contrast_color(th->edit) | 0xFF000000u;
    uint32_t selected_text = theme::contrast_color(th->edit_sel) | 0xFF000000u;
    // Moves in variations use the text colour mixed half and half with a fixed colour; with opaque
    // text the alpha works out to 127 + 128 = 255.
    uint32_t variation = half_mix_rgb(text, 0xFF6080B0u) | ((text >> 24) / 2 + 128) << 24;
    int32_t m = margin();
    // The text colours are chosen against the edit colour, so the view shows it.
    draw_style back;
    back.fill_colour = th->edit;
    pc.cv->draw_rect(pc.r, back);
    for (int32_t i : visible_items) {
        const move_list_item& it = items[size_t(i)];
        // Only a selected SAN item is highlighted; a selected move number or comment word is drawn
        // as normal text.
        bool selected = i == selected_item && it.kind == item_move_san;
        rect r = item_rect(it.r);
        // item_rect gives view coordinates, and the paint rect's origin places them on the canvas.
        r = rect{r.x0 + pc.r.x0, r.y0 + pc.r.y0, r.x1 + pc.r.x0, r.y1 + pc.r.y0};
        bool in_variation = game && it.node >= 0 && it.node < game->nodes.count &&
                            game->nodes.data[it.node].variation != -1;
        uint32_t state = selected ? selected_text : in_variation ? variation : text;
        uint32_t colour = state;
        // An item with a colour of its own is mixed half and half with the state colour, so
        // selection and variation still show; a colour with alpha 0 leaves the state colour alone.
        // For two opaque colours the alpha is 255 * 129 / 256 = 128 plus 127, which is 255.
        if ((it.colour >> 24) != 0 && it.colour != state)
            colour = half_mix_rgb(state, it.colour) | (((state >> 24) * 129 / 256 + (it.colour >> 24) / 2) << 24);
        if (selected) {
            draw_style fill;
            fill.fill_colour = th->edit_sel;
            pc.cv->draw_rect(r, fill);
        }
        // Insets the rect by the margin split between opposite sides: m 5 takes 2 from the left
        // and top and 3 from the right and bottom.
        rect box{r.x0 + m / 2, r.y0 + m / 2, r.x1 - (m - m / 2), r.y1 - (m - m / 2)};
        font* f = get_font(it.font_slot);
        text_ref t = text_ref::from_chars(it.text.data(), int32_t(it.text.size()));
        fitted_text ft;
        // Text that fit_text cannot place in the box is not drawn.
        if (f && fit_text(ft, f, t, box, 0.5f, 1.0f, 1.0))
            draw_fitted_text(*pc.cv, f, t, ft, colour);
    }
}

void ui_moves::select_at(dpoint p)
{
    int32_t x = int32_t(p.x), y = int32_t(p.y);
    for (int32_t i : visible_items) {
        rect r = item_rect(items[size_t(i)].r);
        if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1)
            continue;
        int32_t n = items[size_t(i)].node;
        // A hit on any piece of a node selects the node's SAN or number item; for node 0, and for
        // nodes with neither, the item that was hit is selected itself.
        int32_t owner = find_item(n);
        select_item(n != 0 && owner != -1 ? owner : i);
        return;
    }
}

void ui_moves::on_mouse_button(int32_t button, uint8_t state)
{
    if (button != 1)
        return;
    if (state == 1 || state == 2) {
        set_focus();
        // The mouse is captured so that dragging keeps selecting through on_mouse_move until the
        // button is released.
        capture_mouse();
        invalidate_item(selected_item);
        select_at(mouse_position());
        // State 2 also releases the capture and opens the annotation window on the node just
        // selected.
        if (state == 2) {
            release_mouse();
            open_edit_window();
        }
    } else if (state == 0) {
        release_mouse();
    }
}

void ui_moves::on_mouse_move(dpoint local, dpoint)
{
    if (has_mouse_capture())
        select_at(local);
}

void ui_moves::on_mouse_wheel(double notches)
{
    // Scrolls three lines per notch; a positive count lowers the position and moves towards the
    // start of the text.
    if (scroll.get())
        scroll->set_position(scroll->position() - 3 * notches);
}

void ui_moves::on_key(int32_t key, uint8_t pressed)
{
    if (!pressed || !game || selected_item < 0 || selected_item >= int32_t(items.size()))
        return;
    bool simple = simple_mode();
    // Steps count nodes: up and down move 2 in the simple list and 10 otherwise, and the page keys
    // move 10 and 20.
    int32_t step = simple ? 2 : 10, page = simple ? 10 : 20;
    int32_t k;
    switch (key) {
    case key_up: k = -step; break;
    case key_down: k = step; break;
    case key_left: k = -1; break;
    case key_right: k = 1; break;
    case key_page_up: k = -page; break;
    case key_page_down: k = page; break;
    case key_home:
        set_scroll_position(0);
        // Home and End walk at most 10000 links, which in practice stops where the parent or next
        // links run out.
        k = -10000;
        break;
    case key_end: k = 10000; break;
    default: return;
    }
    int32_t at = selected_item, reached = -1;
    // The walk follows the parent or next link once per step and stops at a missing link or at a
    // node with no item; the last item reached is selected. An item with node -1 walks from node
    // 0.
    for (int32_t n = std::abs(k); n > 0; --n) {
        int32_t node = std::max(0, items[size_t(at)].node);
        if (node >= game->nodes.count)
            break;
        const pgn_move_node& nd = game->nodes.data[node];
        int32_t to = k < 0 ? nd.parent : nd.next;
        if (to < 0)
            break;
        int32_t item = find_item(to);
        if (item < 0)
            break;
        at = reached = item;
    }
    if (reached >= 0)
        select_item(reached);
}

void ui_moves::open_edit_window()
{
    window* owner = get_window();
    if (!owner)
        return;
    dialog_desc d;
    d.title = string("Edit move info:");
    d.width = 640;
    d.height = 400;
    d.no_minimize = 1;
    d.centre_on_owner = 1;
    d.modal = 1;
    window* w = owner->open_modal(d);
    if (!w)
        return;
    w->set_name(string("edit-move"));
    // The dialog works on current_node, so after a click it edits the node just selected.
    strong_ref<ui_edit_move> dialog = make_ref<ui_edit_move>(this, game, current_node);
    w->add_child(dialog.get());
    dialog->set_size(w->width(), w->height());
    w->arrange();
    dialog->set_focus();
}

}  // namespace orvane
