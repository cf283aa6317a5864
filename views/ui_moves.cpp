/*
 * Lays out a game's move text as a list of items and keeps the selection and the scrolling in step
 * with it. layout_text rebuilds every item from the game's nodes by moving a pen across lines of
 * line_height pixels. The pen is pen_x, pen_y, depth and line_start, and it wraps at the width;
 * when the text outgrows the view, the layout restarts once with the scroll bar's width reserved.
 * Item rects stay in layout space, and item_rect maps them to view coordinates using a scroll
 * position counted in lines. Selection goes through select_item, which sets current_node and
 * raises move_selected. queue_layout and post_scroll_visibility defer their work to the app
 * through weak references.
 */
#include "views/ui_moves.h"

#include "chess/eco_tree.h"
#include "chess/pgn_game.h"
#include "configuration/appearance_config.h"
#include "configuration/config_set.h"
#include "framework/ui/app_base.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/widget_paint.h"

#include <cmath>
#include <cstring>

namespace orvane {

using namespace tessel;

namespace {

constexpr uint32_t eco_colour = 0xFF4080FFu;
constexpr uint32_t nag_colour = 0xFFFF4040u;
constexpr uint32_t comment_colour = 0xFF40B040u;
constexpr uint32_t marked_colour = 0xFFFF4040u;
// In a game that carries a tag of this name, comments mentioning blunders or mistakes are marked.
constexpr const char* analysis_marker = "orvane_internal_analysis";

// A node with a move and a negative variation index lies on the main line.
bool is_main_line_move(const pgn_move_node& n) { return n.move_code != 0 && n.variation < 0; }

}  // namespace

ui_moves::ui_moves(pgn_game* g, config_set* c) : game(g), config(c)
{
    // The view keeps one reference to each object for its lifetime, and the destructor drops them.
    if (game)
        game->add_ref();
    if (config)
        config->add_ref();
}

ui_moves::~ui_moves()
{
    if (game)
        game->release();
    if (config)
        config_set::release(config);
}

std::string ui_moves::nag_text(int32_t nag)
{
    switch (nag) {
    case 1: return "!";
    case 2: return "?";
    case 3: return "!!";
    case 4: return "??";
    case 5: return "!?";
    case 6: return "?!";
    case 10: return "=";
    case 14: return "+=";
    case 15: return "=+";
    case 18: return "+-";
    case 19: return "-+";
    // Codes without a glyph here are shown in PGN's dollar form, so 13 becomes "$13".
    default: return "$" + std::to_string(nag);
    }
}

bool ui_moves::simple_mode() const { return config && config->appearance && config->appearance->simple_movelist; }

// The height never drops below 1, because the layout divides by it for rows_in_view and
// line_count.
int32_t ui_moves::line_height() const { return std::max(1, round_px(24 * dpi_scale())); }

int32_t ui_moves::margin() const { return round_px(4 * dpi_scale()); }

double ui_moves::scroll_position() const
{
    // Positions are counted in lines; when no bar is needed, the view is always at the top.
    return scroll.get() && scroll_needed ? scroll->position() : 0;
}

void ui_moves::set_scroll_position(double p)
{
    if (scroll.get())
        scroll->set_position(p);
}

rect ui_moves::item_rect(const rect& r) const
{
    // Layout y runs down from the top and view y runs up from the bottom. Example: with height 200
    // and L 24, at position 0 layout rows 0..24 map to view 176..200; at position 2, layout rows
    // 48..72 take that place.
    int32_t top = round_px(line_height() * scroll_position()) + height();
    return rect{r.x0, top - r.y1, r.x1, top - r.y0};
}

rect ui_moves::part_rect(int32_t j) const
{
    if (j < 0 || j >= int32_t(items.size()))
        return empty_rect;
    return item_rect(items[size_t(j)].r);
}

void ui_moves::new_line()
{
    // line_start makes the next move print its number, which a black move needs when it opens a
    // line.
    line_start = 1;
    pen_x = 0;
    pen_y += line_height();
}

void ui_moves::place_text(move_list_item& item, const char* text, double size, double wrap, bool hang)
{
    font* f = get_font(item.font_slot);
    if (!f) {
        // A zero rect leaves the item unplaced; update_visible_items skips it, so it is never
        // drawn or hit.
        item.r = rect{0, 0, 0, 0};
        return;
    }
    double s = dpi_scale();
    int32_t L = line_height(), m = margin();
    int32_t h = round_px(L * size);
    int32_t w = round_px(text_width(f, text_ref::from_chars(text, int32_t(strlen(text))), h));
    // The indent grows by 24 scaled pixels per variation depth, but never past a quarter of the
    // width.
    int32_t indent = std::min(width() / 4, round_px(depth * 24 * s));
    int32_t available = width() - (scroll_needed ? round_px(16 * s) : 0);
    // wrap scales the width tested: a move number stays on the line only if three times its width
    // fits, and SAN followed by a NAG needs twice its width. The test runs even when pen_x is 0.
    if (pen_x + indent + wrap * w >= available)
        new_line();
    // Text smaller than a line is centred vertically in it, and the rect adds margin m on its
    // right and bottom.
    int32_t d = (L - h) / 2;
    rect r{pen_x + indent, pen_y + d, pen_x + indent + w + m, pen_y + h + m + d};
    if (hang) {
        // A hanging item moves left by its own width, so an opening bracket sits before the indent
        // and the pen advances only by the margin.
        r.x0 -= w;
        r.x1 -= w;
    }
    item.r = r;
    pen_x = r.x1 - indent;
    // line_count rounds the rect's bottom up to whole lines: with L 24, a bottom of 52 counts 3
    // lines.
    line_count = std::max(line_count, (r.y1 + L - 1) / L);
}

void ui_moves::add_item(uint8_t kind, std::string text, double size, uint8_t slot, double wrap, bool hang,
                        uint32_t colour, int32_t node)
{
    move_list_item item;
    item.kind = kind;
    item.font_slot = slot;
    item.colour = colour;
    item.node = node;
    item.text = std::move(text);
    // Placement reads item.text before the item is moved into items, so the pointer stays valid
    // for the call.
    place_text(item, item.text.c_str(), size, wrap, hang);
    items.push_back(std::move(item));
}

void ui_moves::place_words(const std::string& text, bool marked, int32_t node)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        // Bytes up to 32 separate words, so an empty or blank text adds no items.
        while (i < text.size() && uint8_t(text[i]) <= 32)
            ++i;
        size_t start = i;
        while (i < text.size() && uint8_t(text[i]) > 32)
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    for (size_t k = 0; k < words.size(); ++k) {
        // Each word is its own item, so a comment wraps word by word, and braces enclose the whole
        // comment. Example: "good move" gives "{good " and "move}", and "ok" gives "{ok}".
        std::string t = (k == 0 ? "{" : "") + words[k] + (k + 1 == words.size() ? "}" : " ");
        add_item(marked ? item_marked_comment : item_comment, std::move(t), 0.85, 0, 1,
                 false, marked ? marked_colour : comment_colour, node);
    }
}

void ui_moves::post_scroll_visibility()
{
    app_base* a = get_app();
    if (!a || !scroll.get())
        return;
    // The posted call holds only a weak reference and returns if the view is gone; show is
    // captured now, so the state at posting time wins.
    weak_ref self(this);
    bool show = scroll_needed != 0;
    a->post_main_thread(main_thread_callable([self, show]() mutable {
        strong_ref<ui_moves> v = self.lock_as<ui_moves>();
        if (!v || !v->scroll.get())
            return;
        scrollbar* b = v->scroll.get();
        // Showing sets hide_count to 0, and hiding sets it to exactly 1, whatever count it held
        // before.
        if (show && b->hide_count > 0)
            b->change_hide_count(-b->hide_count);
        else if (!show && b->hide_count <= 0)
            b->change_hide_count(1 - b->hide_count);
    }));
}

void ui_moves::layout_text()
{
    bool simple = simple_mode();
    bool marked = game && game->tag(analysis_marker) != nullptr;
    // Records the mode this layout used so arrange can detect a change; the field starts at -1, so
    // the first arrange always lays out.
    layout_flag = simple ? 1 : 0;
    // The position is read before scroll_needed is cleared, since scroll_position returns 0 when
    // no bar is needed; it is restored once the new range is set.
    double remembered = scroll_position();
    scroll_needed = 0;
    double s = dpi_scale();
    int32_t L = line_height();
    // The bar is created once and kept as a child; each scroll refilters the visible items and
    // redraws.
    if (!scroll.get()) {
        scrollbar_params sp;
        sp.flags = 1;
        sp.range[0] = INFINITY;
        sp.range[1] = -INFINITY;
        scroll = make_ref<scrollbar>(sp);
        scroll->on_change = delegate<void()>([this] {
            update_visible_items();
            redraw();
        });
        scroll->on_wheel = delegate<void(double)>([this](double n) { on_mouse_wheel(n); });
        add_child(scroll.get());
    }
    if (!game) {
        items.clear();
        update_visible_items();
        redraw();
        post_scroll_visibility();
        return;
    }
    int32_t bar_w = round_px(16 * s);
    scroll->m_rect = rect{width() - bar_w, 0, width(), height()};
    scroll->arrange();
    int32_t node_count = game->nodes.count;
    // Once line_count reaches this many rows, the text needs a scroll bar.
    int32_t rows_in_view = height() / L;
    // The closing comment and the result belong to the last move of the main line.
    int32_t result_node = node_count > 0 ? 0 : -1;
    // The search runs backwards and stops before node 0. With no main-line move after node 0 the
    // result belongs to node 0, and with no nodes at all it belongs to -1.
    for (int32_t i = node_count - 1; i > 0; --i)
        if (is_main_line_move(game->nodes.data[i])) {
            result_node = i;
            break;
        }
    static const char* const results[] = {"*", "1-0", "0-1", "\xC2\xBD-\xC2\xBD"};
    // A pass that first finds the text needing a bar starts over with scroll_needed set, so every
    // item is placed again with the bar's width removed. Restarts happen only while scroll_needed
    // is 0, so there are at most two passes.
    for (;;) {
        items.clear();
        line_count = 0;
        depth = 0;
        line_start = 1;
        pen_x = pen_y = 0;
        bool first_number = true;
        int32_t variation = -1;
        bool restart = false;
        if (game->current_eco) {
            std::string t = "ECO: (" + std::string(game->current_eco->code.c_str()) + ") " +
                            game->current_eco->name.c_str();
            add_item(item_decoration, std::move(t), 0.9, 0, 1, false, eco_colour, -1);
            line_start = 1;
            pen_x = 0;
            pen_y += 2 * L;
        }
        for (int32_t i = 0; i < node_count && !restart; ++i) {
            const pgn_move_node& n = game->nodes.data[i];
            // A closing bracket goes on node i-1 when the variation changes and that node's next
            // is -1, which ends its variation.
            if (n.variation != variation && variation >= 0 && i > 0 && game->nodes.data[i - 1].next == -1)
                add_item(item_decoration, ")", 1.0, 1, 1, false, 0, i - 1);
            bool started = false;
            // Simple mode starts each white move on a new line; started stops the variation change
            // below from adding a second new line.
            if (simple && n.move_code && n.position.side == 0 && pen_x > 0) {
                new_line();
                started = true;
            }
            if (n.variation != variation) {
                int32_t nd = n.variation >= 0 ? game->variations.data[n.variation].depth : 0;
                // A bracket opens only on entering a variation at least as deep as the current
                // one; returning to the main line or to a shallower variation opens none.
                bool deeper = n.variation != -1 && nd >= depth;
                if (!started)
                    new_line();
                variation = n.variation;
                depth = nd;
                if (deeper)
                    add_item(item_decoration, "(", 1.0, 1, 1, true, 0, i);
                line_start = 1;
            }
            if (n.move_code) {
                // White moves and line starts get a number, such as "12." before a white move, or
                // "12..." before a black move that opens a line.
                if (line_start || n.position.side == 0) {
                    std::string t = std::to_string(n.position.fullmove_number) + "." +
                                    (n.position.side ? ".." : "");
                    // The first number item belongs to node 0, so find_item(0) can return it, and
                    // selecting it scrolls to the top.
                    add_item(item_move_number, std::move(t), 1.0, 1, 3, false, 0, first_number ? 0 : i);
                    first_number = false;
                    line_start = 0;
                }
                char san[32];
                // move_to_san writes into san and returns the end of what it wrote, and the string
                // is built from that length.
                char* e = n.position.move_to_san(san, n.move_code);
                add_item(item_move_san, std::string(san, size_t(e - san)), 1.0, 0, n.nag != -1 ? 2 : 1, false, 0,
                         i);
                if (n.nag != -1) {
                    // Pulls the NAG back over the SAN's right margin so the glyph sits against the
                    // move.
                    pen_x -= margin();
                    add_item(item_nag, nag_text(n.nag), 1.0, 1, 1, false, nag_colour, i);
                }
            }
            for (int32_t c = 0; c < n.comment_count; ++c) {
                std::string text = game->comments.data[n.first_comment + c].c_str();
                // The match is case-sensitive and applies only in games that carry the analysis
                // tag.
                bool mark = marked && (text.find("blunder") != std::string::npos ||
                                       text.find("mistake") != std::string::npos);
                place_words(text, mark, i);
            }
            // Checked after each node, so a pass that overflows restarts early instead of running
            // to the end.
            if (!scroll_needed && line_count >= rows_in_view) {
                scroll_needed = 1;
                restart = true;
            }
        }
        if (restart)
            continue;
        // A variation still open at the end gets its closing bracket on the last node.
        if (variation >= 0) {
            add_item(item_decoration, ")", 1.0, 1, 1, false, 0, node_count - 1);
            new_line();
        }
        if (!game->error_text.is_empty())
            place_words(game->error_text.c_str(), true, -1);
        // The closing comment and the result are part of the text the scroll range
        // covers: a range that stopped before them would leave the last line out of
        // reach, cut off at the view's bottom.
        if (!game->final_comment.is_empty())
            place_words(game->final_comment.c_str(), false, result_node);
        // Result codes of 4 or more show "*".
        add_item(item_result, results[game->result < 4 ? game->result : 0], 1.0, 1, 1, false, 0, result_node);
        if (!scroll_needed && line_count >= rows_in_view) {
            scroll_needed = 1;
            continue;
        }
        break;
    }
    if (scroll_needed) {
        scroll->set_position_silent(0);
        // The range is in lines and lets the last line, plus half a line of space, reach the
        // bottom. Example: 30 lines, height 480 and L 24 give a maximum of 10.5.
        scroll->set_range(drange{0, std::max(0.0, line_count + 0.5 - double(height()) / L)});
    }
    update_visible_items();
    redraw();
    // The remembered position is applied only after the new range and the visible items are in
    // place.
    if (scroll_needed)
        scroll->set_position(remembered);
    post_scroll_visibility();
}

void ui_moves::update_visible_items()
{
    visible_items.clear();
    rect view{0, 0, width(), height()};
    for (int32_t i = 0; i < int32_t(items.size()); ++i) {
        const rect& lr = items[size_t(i)].r;
        if (lr.x1 <= lr.x0 || lr.y1 <= lr.y0)
            continue;
        rect r = item_rect(lr);
        // Edges that touch the view count as visible.
        if (r.x0 <= view.x1 && r.x1 >= view.x0 && r.y0 <= view.y1 && r.y1 >= view.y0)
            visible_items.push_back(i);
    }
}

void ui_moves::invalidate_item(int32_t i)
{
    if (i < 0 || i >= int32_t(items.size()))
        return;
    rect r = item_rect(items[size_t(i)].r);
    invalidate(&r);
}

void ui_moves::refresh()
{
    invalidate_item(selected_item);
    selected_item = -1;
    current_node = -1;
    layout_text();
    // selected_item was cleared above, so select_item does not skip this call; selecting node 0
    // scrolls to the top and raises move_selected.
    int32_t i = find_item(0);
    if (i >= 0)
        select_item(i);
    redraw();
}

bool ui_moves::add_move(int32_t m, int32_t flags)
{
    if (!game)
        return false;
    if (current_node < 0)
        current_node = selected_item >= 0 ? std::max(0, items[size_t(selected_item)].node) : 0;
    int32_t cursor = current_node;
    if (!game->add_move(cursor, move(m)))
        return false;
    // current_node takes whatever cursor holds after the call; on failure it keeps the value
    // derived above.
    current_node = cursor;
    if (flags & 1)
        game->set_comment(cursor, string("book"));
    queue_layout();
    return true;
}

void ui_moves::queue_layout()
{
    // Each call bumps the counter and posts a callback; the first callback to run lays out and
    // sets laid_out_counter to match, so the others return. Example: three calls in one frame lay
    // out once. Without an app nothing is posted, and the change waits for a later call.
    ++change_counter;
    app_base* a = get_app();
    if (!a)
        return;
    weak_ref self(this);
    a->post_after_frame(main_thread_callable([self]() mutable {
        strong_ref<ui_moves> v = self.lock_as<ui_moves>();
        if (!v || v->change_counter == v->laid_out_counter)
            return;
        v->laid_out_counter = v->change_counter;
        v->invalidate_item(v->selected_item);
        v->layout_text();
        // The selection is set directly rather than through select_item, so no move_selected is
        // raised here.
        v->selected_item = v->find_item(v->current_node);
        v->invalidate_item(v->selected_item);
        v->scroll_to_item(v->selected_item);
    }));
}

void ui_moves::set_result(int32_t code, int32_t reason, const char* note)
{
    if (!game)
        return;
    game->set_result(uint8_t(code), reason);
    if (note)
        game->set_final_comment(string(note));
    // The text is laid out at once rather than queued, so scroll_to_end sees the new range.
    layout_text();
    scroll_to_end();
}

void ui_moves::scroll_to_end()
{
    if (!scroll.get())
        return;
    scroll->set_position(scroll_needed ? scroll->range().max : 0);
}

int32_t ui_moves::current_variation() const
{
    if (!game || current_node < 0 || current_node >= game->nodes.count)
        return -1;
    return game->nodes.data[current_node].variation;
}

int32_t ui_moves::find_item(int32_t node) const
{
    int32_t number = -1;
    // The SAN item of the node wins; otherwise the node's first move-number item is returned, and
    // -1 if it has neither.
    for (int32_t i = 0; i < int32_t(items.size()); ++i) {
        const move_list_item& it = items[size_t(i)];
        if (it.node != node)
            continue;
        if (it.kind == item_move_san)
            return i;
        if (it.kind == item_move_number && number < 0)
            number = i;
    }
    return number;
}

void ui_moves::select_item(int32_t i)
{
    // Reselecting the current item does nothing, so move_selected is not raised twice.
    if (i == selected_item)
        return;
    invalidate_item(selected_item);
    selected_item = i;
    // An index out of range, such as -1, clears the selection without raising move_selected.
    if (i < 0 || i >= int32_t(items.size()))
        return;
    const move_list_item& it = items[size_t(i)];
    current_node = it.node;
    invalidate_item(i);
    if (it.node != 0)
        scroll_to_item(i);
    else
        set_scroll_position(0);
    move_selected(it.node);
}

void ui_moves::ensure_visible(const rect& lr)
{
    int32_t L = line_height();
    rect r = item_rect(lr);
    // View y points up, so r.y0 < 0 means the item reaches below the view; it is then scrolled
    // until its bottom sits half a line above the view's bottom. An item above the view gets its
    // top put at the view's top. Example: L 24, height 240 and layout rows 300..324 give position
    // 4 and view rows 12..36.
    if (r.y0 < 0)
        set_scroll_position((lr.y1 - height() + L / 2) / double(L));
    else if (r.y1 > height())
        set_scroll_position(lr.y0 / double(L));
}

void ui_moves::scroll_to_item(int32_t i)
{
    if (i < 0 || i >= int32_t(items.size()))
        return;
    // The item with the rest of its node's text: a move's comment may wrap onto the
    // next lines, and the last move of the main line carries the closing comment and
    // the result. Showing the item alone would leave those lines cut off at the bottom.
    const int32_t node = items[size_t(i)].node;
    rect r = items[size_t(i)].r;
    // Items with node -1 are not grouped, and later items of the node that have empty rects are
    // ignored.
    if (node >= 0)
        for (size_t k = size_t(i) + 1; k < items.size(); ++k)
            if (items[k].node == node && items[k].r.y1 > items[k].r.y0)
                r.y1 = std::max(r.y1, items[k].r.y1);
    // Text taller than the view: as much of it as fits, from the item down.
    const int32_t room = std::max(0, height() - line_height() / 2);
    // room allows for the half-line gap ensure_visible leaves below the item, so the item's top
    // stays in view.
    if (r.y1 - r.y0 > room)
        r.y1 = r.y0 + room;
    ensure_visible(r);
}

void ui_moves::on_resize(const rect&)
{
    // Wrapping depends on the width, so the whole text is laid out again and the selection is
    // brought back into view.
    layout_text();
    scroll_to_item(selected_item);
}

void ui_moves::arrange()
{
    // A change of the simple-list setting triggers a full layout here, just as a resize would.
    if (layout_flag != (simple_mode() ? 1 : 0))
        on_resize(empty_rect);
    layout_children();
}

}  // namespace orvane
