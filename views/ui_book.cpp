/*
 * Fills the dock's virtual list from one of two sources and paints and activates its rows.
 * set_position rebuilds `rows` from a tablebase probe of the given position or from the book in
 * the caller's slot, then asks the list to recount and redraw. The list never holds row data: its
 * count delegate reads `rows.count` and its draw delegate calls paint_row, which turns a row into
 * text through row_texts. The child widgets are built lazily by on_resize or arrange, so
 * set_position and set_title work before and after that. Activation by Enter or double click goes
 * through on_row_activated to the `row_activated` delegate.
 */
#include "views/ui_book.h"

#include "chess/opening_source.h"
#include "chess/syzygy.h"
#include "framework/graphics/colour_tables.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "views/list_row_painter.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orvane {

using namespace tessel;

void sort_tablebase_rows(book_row* rows, int32_t count, const board& position)
{
    if (count <= 1)
        return;
    struct keyed {
        book_row row;
        std::string san;
    };
    // Each row's SAN text is made once here rather than inside the comparator, where it would be
    // rebuilt at every comparison.
    std::vector<keyed> keyed_rows(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char text[16];
        keyed_rows[size_t(i)].row = rows[i];
        // move_to_san returns the end of what it wrote, so the pair of pointers gives the SAN
        // text's length.
        keyed_rows[size_t(i)].san.assign(text, position.move_to_san(text, move(rows[i].move_code)));
    }
    std::stable_sort(keyed_rows.begin(), keyed_rows.end(), [](const keyed& a, const keyed& b) {
        if (a.row.score != b.row.score)
            return a.row.score > b.row.score;
        return a.san < b.san;  // std::string compares bytes as unsigned char
    });
    for (int32_t i = 0; i < count; ++i)
        rows[i] = keyed_rows[size_t(i)].row;
}

// Scores above 1 count down from 24999 and scores below -1 count up to it: 24990 prints "win DTZ
// 9" and -24990 prints "loss DTZ 9".
void tablebase_score_text(int32_t score, char* out, size_t size)
{
    if (score == 1)
        std::snprintf(out, size, "draw (cursed win)");
    else if (score == -1)
        std::snprintf(out, size, "draw (blessed loss)");
    else if (score == 0)
        std::snprintf(out, size, "draw");
    else if (score > 1)
        std::snprintf(out, size, "win DTZ %d", 24999 - score);
    else
        std::snprintf(out, size, "loss DTZ %d", score + 24999);
}

uint32_t book_zero_weight_colour(uint32_t row_colour)
{
    // 127/255 of the tint and 128/255 of the row colour, mixed in linear light.
    const uint32_t tint = 0xFFFF4040u;
    uint32_t out = 0;
    // Only the three colour channels at shifts 0, 8 and 16 are mixed; alpha is rebuilt below.
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint8_t t = uint8_t(tint >> shift), c = uint8_t(row_colour >> shift);
        out |= uint32_t(linear_sum_table[linear_scale_table[127][t]][linear_scale_table[128][c]]) << shift;
    }
    // Alpha rises to at least 127: a row alpha of 255 gives 255 * 129 / 256 + 127 = 255, and an
    // alpha of 0 gives 127.
    const uint32_t alpha = ((row_colour >> 24) * 129) / 256 + 127;
    return out | alpha << 24;
}

ui_book::ui_book(const strong_ref<opening_source>* slot) : source_slot(slot)
{
    add_flags(flag_fill_window);
    // Starting from the start position keeps `position` valid before the first set_position.
    position.set_start_position();
}

// Clears the activation delegate while the dock is torn down.
ui_book::~ui_book() { row_activated.reset(); }

// Both a null slot and a slot holding null give null, so callers check only one pointer.
opening_source* ui_book::source() const { return source_slot ? source_slot->get() : nullptr; }

void ui_book::set_title(const string& text)
{
    title_text = text;
    // Before build there is no label; the text waits in `title_text`, and build passes it on.
    if (title_label && !title_label->text.equals(text))
        title_label->set_text(text);
}

void ui_book::on_resize(const rect&)
{
    // The first resize builds the children, then the root layout takes the dock's full size.
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
}

void ui_book::arrange()
{
    if (!root)
        build();
    if (root)
        root->set_size(width(), height());
    layout_children();
}

// Builds once: a horizontal root with one column holding a 20-pixel title and the list, which
// takes the remaining height.
void ui_book::build()
{
    if (root)
        return;
    layout_params rp;
    rp.spacing = 0;
    rp.margin = 5;
    strong_ref<layout> r = layout::horizontal(rp);
    layout_params cp;
    cp.stack_from_top = 1;
    strong_ref<layout> column = layout::vertical(cp);
    r->add(column.get(), size_weight(1));

    label_params lp;
    strong_ref<label> title = make_ref<label>(lp);
    string base = get_name();
    if (!base.is_empty()) {
        string n = base;
        n.append_cstr(".title");
        title->set_name(n);
    }
    title_label = title.get();
    column->add(title.get(), size_px(20));

    listbox_params bp;
    bp.options.is_virtual = 1;
    // The rows change only in set_position, which updates the list at once.
    bp.options.row_count_pushed = 1;
    // Enter and a double click both end in on_row_activated.
    bp.on_activate = delegate<void(int32_t)>([this](int32_t row) { on_row_activated(row); });
    bp.on_double_click = delegate<void(int32_t)>([this](int32_t row) { on_row_activated(row); });
    strong_ref<listbox> l = make_ref<listbox>(bp);
    if (!base.is_empty()) {
        string n = base;
        n.append_cstr(".list");
        l->set_name(n);
    }
    l->set_tooltip("move, weight, frequency");
    l->row_count_source = delegate<int32_t()>([this] { return rows.count; });
    l->draw_row = delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)>(
        [this](paint_context& pc, int32_t row, const rect& box, uint32_t, uint32_t text) { paint_row(pc, row, box, text); });
    list = l.get();
    column->add(l.get(), size_weight(1));

    root = r.get();
    add_child(r.get());
    r->set_size(width(), height());
    // The book's name becomes the title only when no title was set before building.
    if (opening_source* book = source(); book && title_text.is_empty())
        title_text = book->name;
    set_title(title_text);
    // Makes the new list read its row count from `rows` at once.
    list->update(frame_time{0, 0});
}

// Maps the list's part rectangle from the list's coordinates through window coordinates into the
// dock's: a part at window (110, 230) with the dock at window (100, 200) gives (10, 30).
rect ui_book::part_rect(int32_t j) const
{
    if (!list)
        return empty_rect;
    const rect r = list->part_rect(j);
    if (rect_is_empty(r))
        return r;
    const rect in_window = list->rect_to_window(r);
    const rect me = rect_to_window(local_rect());
    return rect{in_window.x0 - me.x0, in_window.y0 - me.y0, in_window.x1 - me.x0, in_window.y1 - me.y0};
}

void ui_book::set_position(const board& b)
{
    position = b;
    // Rows and the weight sum are cleared first, so a position with neither a tablebase answer nor
    // a book shows an empty list and keeps the old title.
    rows.resize(0);
    weight_total = 0;
    const int32_t men = std::popcount(position.occupancy());
    const bool castling = position.castling[0] != 0 || position.castling[1] != 0;
    // The tablebase is tried only with 2 to syzygy_max_pieces men and no castling rights on either
    // side; when the probe fails the book is used instead.
    if (men >= 2 && men <= syzygy_max_pieces() && !castling && probe_tablebase()) {
        set_title(string("Syzygy"));
    } else if (opening_source* book = source()) {
        set_title(book->name);
        array<weighted_move> found;
        book->get_moves(position, found);
        rows.resize(found.count);
        for (int32_t i = 0; i < found.count; ++i) {
            book_row& r = rows.data[i];
            r = book_row{};
            r.move_code = found.data[i].move_code;
            r.weight = found.data[i].weight;
            r.learn = found.data[i].learn;
            // The 64-bit sum gives each row's share in row_texts.
            weight_total += r.weight;
        }
    }
    if (list) {
        list->update(frame_time{0, 0});
        // The selection goes back to the first row without an activation.
        list->select_silent(0);
        list->redraw();
    }
    redraw();
}

bool ui_book::probe_tablebase()
{
    uint32_t results[syzygy_results_capacity];
    // `rows` is written only after both the root probe and the move list succeed, so a false
    // return leaves it as set_position cleared it.
    if (syzygy_probe_root(position, results) == syzygy_failed)
        return false;
    move moves[syzygy_results_capacity];
    int32_t scores[syzygy_results_capacity];
    const int32_t count = syzygy_root_moves(position, results, moves, scores);
    if (count <= 0)
        return false;
    rows.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        book_row& r = rows.data[i];
        r = book_row{};
        r.move_code = int32_t(moves[i]);
        r.tablebase = 1;
        r.score = int16_t(scores[i]);
    }
    sort_tablebase_rows(rows.data, rows.count, position);
    return true;
}

bool ui_book::row_texts(int32_t row, char* san, char* second, char* third, size_t size) const
{
    // All three texts are emptied first, so a false return still leaves valid empty strings.
    san[0] = second[0] = third[0] = 0;
    if (row < 0 || row >= rows.count)
        return false;
    const book_row& r = rows.data[row];
    // A stored move that is not legal in `position` gives no row text, and paint_row then draws
    // nothing for it.
    if (!position.is_legal(move(r.move_code)))
        return false;
    *position.move_to_san(san, move(r.move_code)) = 0;
    if (r.tablebase) {
        tablebase_score_text(r.score, second, size);
        return true;
    }
    // A zero sum is treated as 1 to avoid dividing by zero; with weight 30 of a total of 120 the
    // third text is "25.0%".
    const uint64_t total = weight_total ? weight_total : 1;
    std::snprintf(second, size, "%u", unsigned(r.weight));
    std::snprintf(third, size, "%0.1f%%", double(r.weight) * 100.0 / double(total));
    return true;
}

void ui_book::paint_row(paint_context& pc, int32_t row, const rect& r, uint32_t colour)
{
    char san[32], second[64], third[64];
    if (!row_texts(row, san, second, third, sizeof second))
        return;
    const book_row& b = rows.data[row];
    const uint32_t text_colour = !b.tablebase && b.weight == 0 ? book_zero_weight_colour(colour) : colour;
    const font* bold = get_font(1);
    const font* regular = get_font(0);
    list_row_painter painter(pc, r);
    // The SAN cell uses the bold font when there is one, else the regular font.
    painter.text_cell(text_colour, bold ? bold : regular, text_ref::from_chars(san, int32_t(std::strlen(san))), 0.5, 0);
    painter.text_cell(text_colour, regular, text_ref::from_chars(second, int32_t(std::strlen(second))), 0.25, 0);
    // Tablebase rows have only two cells: SAN and the score text.
    if (!b.tablebase)
        painter.text_cell(text_colour, regular, text_ref::from_chars(third, int32_t(std::strlen(third))), 0.25, 0);
}

void ui_book::on_row_activated(int32_t row)
{
    if (row < 0 || row >= rows.count)
        return;
    // Holds a reference to the dock for the length of the handler's call.
    strong_ref<widget> hold(this);
    // The row is copied before the call, so the handler may call set_position and replace `rows`.
    const book_row r = rows.data[row];
    row_activated(r.move_code, r.tablebase == 0);
}

}  // namespace orvane
