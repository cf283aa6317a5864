/*
 * Shows a scrolling list of rows that are either stored as listbox_row records in rows or virtual,
 * where only row_count is kept and draw_row paints them. listed holds, in row order, the indices
 * that pass the filter. place_rows turns the scrollbar position into slots, the rows now on screen
 * with their y spans, and drawing, hit testing, hovering and part rectangles all read slots.
 * Changes to the rows, filter or order rebuild listed with relist before update_layout places them
 * again. Appends and polled row counts only set dirty, and the next frame lays out and redraws.
 */
#include "framework/ui/listbox.h"

#include "framework/core/main_thread_queue.h"
#include "framework/core/string_builder.h"
#include "framework/core/unicode.h"
#include "framework/graphics/canvas.h"
#include "framework/ui/font.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Home and End step by this much, and the clamp in on_key brings the position to the first or last
// listed row.
constexpr int32_t move_to_end = 1073741824;

// Strict overlap: rectangles that only share an edge do not meet.
bool rects_meet(const rect& a, const rect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

}  // namespace

void listbox_params::destroy()
{
    on_select_changed.reset();
    on_activate.reset();
    on_escape.reset();
    on_double_click.reset();
    on_before_select.reset();
    on_filter_changed.reset();
}

// The delegates are moved out of the record; the record itself stays the caller's to destroy.
listbox::listbox(listbox_params& p)
    : on_select_changed(static_cast<delegate<void()>&&>(p.on_select_changed)),
      on_activate(static_cast<delegate<void(int32_t)>&&>(p.on_activate)),
      on_escape(static_cast<delegate<void(int32_t)>&&>(p.on_escape)),
      on_double_click(static_cast<delegate<void(int32_t)>&&>(p.on_double_click)),
      on_before_select(static_cast<delegate<void()>&&>(p.on_before_select)),
      on_filter_changed(static_cast<delegate<void()>&&>(p.on_filter_changed)),
      options(p.options)
{
    // Frames while shown: every frame with a row-count source, else until the first
    // one has run and again whenever an appended row shows.
    set_wants_frames(true, false);
    m_rect = p.r;
    // The list paints its whole rectangle: nothing beneath it needs painting.
    flags |= flag_opaque;
}

listbox::~listbox()
{
    rows.destroy();
    listed.destroy();
    slots.destroy();
    selection.destroy();
}

// 18 pixels scaled for the display, so 27 at a scale of 1.5.
int32_t listbox::row_height() const { return round_px(18.0 * dpi_scale()); }

static int32_t border_of(const widget& w)
{
    // Whatever the rounding gives below 1 becomes 1, so the border is never thinner than one
    // pixel.
    int32_t b = round_px(w.dpi_scale());
    return b < 1 ? 1 : b;
}

int32_t listbox::inner_height() const
{
    int32_t h = height() - 2 * border_of(*this);
    return h < 0 ? 0 : h;
}

bool listbox::scrollbar_visible() const { return bar && bar->is_visible(); }

// Position in rows; while the bar is hidden the list counts as scrolled to 0 whatever the bar
// holds.
double listbox::visible_position() const { return scrollbar_visible() ? bar->position() : 0.0; }

// --- rows ---------------------------------------------------------------------------------

bool listbox::row_passes(int32_t index) const
{
    // Virtual rows ask is_row_listed. Stored rows pass on a case-insensitive substring match, and
    // an index past rows never passes.
    if (filter.is_empty())
        return true;
    if (options.is_virtual)
        return is_row_listed(index);
    return index < rows.count && rows.data[index].text.find_nocase(filter.view()) >= 0;
}

// Rebuilt in increasing row order, which listed_position's binary search depends on.
void listbox::relist()
{
    listed.clear();
    if (filter.is_empty()) {
        listed.resize(row_count);
        for (int32_t i = 0; i < row_count; ++i)
            listed.data[i] = i;
        return;
    }
    for (int32_t i = 0; i < row_count; ++i)
        if (row_passes(i))
            listed.push(i);
}

// Gives the position in listed, or -1. With listed {2, 5, 9}, row 5 gives 1 and row 6 gives -1.
int32_t listbox::listed_position(int32_t r) const
{
    if (r < 0)
        return -1;
    // Rows are listed in row order: a binary search finds the position.
    const int32_t* first = listed.data;
    const int32_t* last = listed.data + listed.count;
    const int32_t* it = std::lower_bound(first, last, r);
    return it != last && *it == r ? int32_t(it - first) : -1;
}

// Asks for a redraw only when the last listed row lies in the window of rows place_rows would
// place. With H = 180 and rh = 18, per is 10. Eight rows make end 8 and first 0, so row 7 marks
// the list dirty; with 50 rows, row 49 is past end 10 and nothing is marked.
void listbox::after_append()
{
    int32_t rh = row_height();
    if (rh <= 0)
        return;
    int32_t n = listed.count;
    int32_t H = height();
    int32_t per = H / rh;
    int32_t end = int32_t(std::ceil(double(per) + visible_position()));
    if (end > n)
        end = n;
    int32_t first = end - per - 2;
    if (first < 0)
        first = 0;
    if (n - 1 >= first && n - 1 < end)
        mark_dirty();
}

void listbox::mark_dirty()
{
    // The layout and redraw happen in the next update, not now.
    dirty = 1;
    set_wants_frames(true, false);
}

void listbox::add_row(const listbox_row& r)
{
    // The row is stored whatever the filter, but listed only when its text passes it.
    rows.push(r);
    ++row_count;
    if (!filter.is_empty() && r.text.find_nocase(filter.view()) < 0)
        return;
    listed.push(row_count - 1);
    after_append();
}

void listbox::add_virtual_row(bool quiet)
{
    // A quiet row is only counted: it is not listed and nothing redraws until a later relist.
    if (quiet) {
        ++row_count;
        return;
    }
    listed.push(row_count);
    ++row_count;
    after_append();
}

void listbox::clear()
{
    dirty = 0;
    hover_row = -1;
    row_count = 0;
    rows.clear();
    listed.clear();
    selection.clear();
    update_layout();
    redraw();
}

// Row indices after the removed one shift down, so the selection is dropped and listed is rebuilt.
bool listbox::remove_row(int32_t index)
{
    if (index < 0 || index >= row_count)
        return false;
    if (!options.is_virtual && index < rows.count)
        rows.remove_at(index);
    --row_count;
    redraw();
    selection.clear();
    relist();
    update_layout();
    return true;
}

bool listbox::set_row(int32_t index, const listbox_row& r)
{
    // Stored rows only; only the slots showing the row are repainted.
    if (index < 0 || index >= rows.count)
        return false;
    rows.data[index] = r;
    invalidate_row(index);
    return true;
}

bool listbox::move_row(int32_t index, int32_t delta)
{
    if (options.is_virtual || index < 0 || index >= rows.count)
        return false;
    int64_t t = int64_t(index) + delta;
    // The target is clamped to the rows, and the two rows trade places instead of shifting: delta
    // 3 from index 1 among 10 rows swaps rows 1 and 4.
    int32_t target = t < 0 ? 0 : t >= rows.count ? rows.count - 1 : int32_t(t);
    if (target == index)
        return true;
    std::swap(rows.data[index], rows.data[target]);
    // A selection entry on the moved row follows it to the target; on_select_changed fires even
    // when none did.
    for (int32_t& s : selection)
        if (s == index)
            s = target;
    on_select_changed();
    scroll_to_row(target, 0);
    redraw();
    return true;
}

const listbox_row* listbox::row(int32_t index) const
{
    // Null out of range, and always for virtual rows, which have no records.
    return index >= 0 && index < rows.count ? &rows.data[index] : nullptr;
}

int32_t listbox::find_row(text_ref text) const
{
    // The first exact text match among stored rows, or -1.
    for (int32_t i = 0; i < rows.count; ++i)
        if (rows.data[i].text.equals_text_ref(text))
            return i;
    return -1;
}

// A miss gives -1, which row turns into null.
const listbox_row* listbox::find_row_ptr(text_ref text) const { return row(find_row(text)); }

// --- selection ----------------------------------------------------------------------------

void listbox::invalidate_row(int32_t r)
{
    // Only rows placed in slots take up room on screen. A negative row is ignored, which lets
    // callers pass hover_row while it is -1.
    if (r < 0)
        return;
    for (const listbox_slot& s : slots)
        if (s.row == r) {
            rect lr{0, s.y0, width(), s.y1};
            invalidate(&lr);
        }
}

void listbox::invalidate_selection()
{
    for (int32_t r : selection)
        invalidate_row(r);
}

void listbox::select_index(int32_t r, bool silent)
{
    // Replaces the selection with a single row; an out-of-range row is ignored and silent skips
    // the callback.
    if (r < 0 || r >= row_count)
        return;
    invalidate_selection();
    selection.clear();
    selection.push(r);
    if (!silent)
        on_select_changed();
    invalidate_row(r);
}

bool listbox::select_by_text(text_ref text)
{
    int32_t i = find_row(text);
    if (i < 0)
        return false;
    select(i);
    return true;
}

void listbox::clear_selection()
{
    redraw();
    selection.clear();
    relist();
    update_layout();
}

void listbox::unselect_all()
{
    invalidate_selection();
    selection.clear();
    on_select_changed();
}

// The same text does nothing; otherwise on_filter_changed runs before the selection is dropped and
// the rows are listed again.
void listbox::set_filter(const string& text)
{
    if (text.equals(filter))
        return;
    filter = text;
    on_filter_changed();
    redraw();
    selection.clear();
    relist();
    update_layout();
}

void listbox::sort_rows()
{
    if (options.is_virtual)
        return;
    // Case-insensitive order without stability; the selection is dropped because row indices
    // change.
    std::sort(rows.data, rows.data + rows.count,
              [](const listbox_row& a, const listbox_row& b) { return a.text.compare_nocase(b.text) < 0; });
    redraw();
    selection.clear();
    relist();
    update_layout();
}

void listbox::sort_rows_by(const delegate<bool(const listbox_row&, const listbox_row&)>& less)
{
    if (options.is_virtual)
        return;
    // Stable: rows the comparison calls equal keep their order.
    std::stable_sort(rows.data, rows.data + rows.count,
                     [&less](const listbox_row& a, const listbox_row& b) { return less(a, b); });
    redraw();
    selection.clear();
    relist();
    update_layout();
}

void listbox::scroll_to_row(int32_t r, int32_t margin)
{
    // Does nothing for a row that is unlisted, out of range, or when the bar is hidden.
    if (r < 0 || r >= row_count || !scrollbar_visible())
        return;
    int32_t k = listed_position(r);
    if (k < 0)
        return;
    int32_t rh = row_height();
    int32_t H = height();
    // The margin in rows is capped at a quarter of the height. With H = 180 and rh = 18, a margin
    // of 4 becomes min(4, 45 / 18) = 2.
    int32_t m = std::min(margin, (H / 4) / rh);
    double p = bar->position();
    double y = (k - p) * rh;
    if (y >= m * rh && H - m * rh > y + rh)
        return;
    // Scrolls just far enough: row 9 at position 0 sits at y = 162, which is below the margin
    // band, so the position becomes 9 + 1 - 10 + 2 = 2.
    if (y < m * rh)
        bar->set_position(k - m);
    else
        bar->set_position(k + 1 - double(H) / rh + m);
}

// --- layout -------------------------------------------------------------------------------

void listbox::arrange()
{
    layout_children();
    update_layout();
}

void listbox::update(const frame_time&)
{
    if (!row_count_source.is_empty()) {
        int32_t n = row_count_source();
        if (n != row_count) {
            // A negative count becomes 0; listed depends on the count, so it is rebuilt.
            row_count = n < 0 ? 0 : n;
            dirty = 1;
            relist();
        }
    }
    if (dirty) {
        update_layout();
        redraw();
        dirty = 0;
    }
    // A list without a row-count source it must ask every frame has nothing to do in
    // a frame until a row it shows is appended.
    if (row_count_source.is_empty() || options.row_count_pushed)
        set_wants_frames(false);
}

void listbox::update_layout()
{
    // No window means nothing to place. The flag turns calls made during placing into no-ops, such
    // as the bar's on_change, which calls update_layout.
    if (!m_window || m_laying_out)
        return;
    m_laying_out = 1;
    place_rows();
    m_laying_out = 0;
}

void listbox::place_rows()
{
    // A hovered row past the end is dropped.
    if (hover_row >= row_count) {
        invalidate_row(hover_row);
        hover_row = -1;
    }
    float s = dpi_scale();
    int32_t rh = row_height();
    int32_t b = border_of(*this);
    int32_t W = width(), H = height();
    // The bar is made on the first placement, hidden and with an inverted range until set below.
    // If add_child refuses it, bar stays null and the rows are placed without one.
    if (!bar) {
        scrollbar_params sp;
        sp.flags = flag_hidden;
        sp.range[0] = INFINITY;
        sp.range[1] = -INFINITY;
        sp.r = m_rect;
        strong_ref<scrollbar> made = make_ref<scrollbar>(sp);
        if (add_child(made.get())) {
            bar = made.get();
            weak_ref self(this);
            bar->on_change = delegate<void()>([this] {
                update_layout();
                redraw();
            });
            bar->on_wheel = delegate<void(double)>([this](double n) { on_mouse_wheel(n); });
            string n = get_name();
            if (!n.is_empty())
                bar->set_name(string::concat(n, string(".scrollbar")));
        }
    }
    if (bar) {
        // Lets the last row scroll half a row past the bottom: 50 listed rows, H = 180 and rh = 18
        // give 50.5 - 10 = 40.5.
        double top = listed.count + 0.5 - double(H) / rh;
        bar->set_range(drange{0, top > 0 ? top : 0});
        // Placed whether or not the rows overflow: a bar shown always keeps to its strip
        // (made with the list's whole rectangle, it would cover every row).
        bar->set_size(round_px(16.0 * s), H - 2 * b);
        bar->widget::set_position(ipoint{W - bar->width() - b, b});
        // In 64 bits so that a large row count cannot overflow the product.
        if (int64_t(rh) * listed.count > H) {
            bar->set_visible(true);
        } else {
            // Everything fits, so the position goes back to 0 without firing on_change.
            bar->set_position_silent(0);
            bar->set_visible(options.always_show_scrollbar != 0);
        }
    }
    slots.clear();
    rect inner{b, b, W - b, H - b};
    if (inner.x1 < inner.x0 || inner.y1 < inner.y0)
        return;
    double p = visible_position();
    // Rows from first to end cover the visible height. With p = 3.5 and per = 10, end is
    // ceil(13.5) = 14 and first is 2; two extra rows are tried above the view.
    int32_t per = H / rh;
    int32_t end = int32_t(std::ceil(p + double(per)));
    if (end > listed.count)
        end = listed.count;
    int32_t first = end - per - 2;
    if (first < 0)
        first = 0;
    int32_t inner_h = inner.y1 - inner.y0;
    // Each row one row height below the one before: rounding every row apart could
    // leave a pixel between two rows where the scroll position's fraction is a half.
    int32_t top = round_px(H - (first - p) * rh);
    for (int32_t i = first; i < end; ++i) {
        int32_t y1 = top - (i - first) * rh;
        int32_t y0 = y1 - rh;
        // A row is kept only where its span meets the inner height; the odd flag alternates with
        // the listed position, not the row index.
        if (y0 < inner_h && y1 >= 0)
            slots.push(listbox_slot{y0, y1, listed.data[i], i & 1});
    }
    on_rows_placed();
}

rect listbox::part_rect(int32_t j) const
{
    // Part j is the j-th row shown: a filter's hidden rows are not counted.
    if (j < 0 || j >= listed.count)
        return empty_rect;
    // Clipped to the border and kept left of a shown bar; a row without a slot, or clipped to
    // nothing, gives the empty rectangle.
    const int32_t row = listed.data[j];
    int32_t b = border_of(*this);
    int32_t right = width() - b - (scrollbar_visible() ? bar->width() : 0);
    for (const listbox_slot& s : slots)
        if (s.row == row) {
            int32_t y0 = std::max(s.y0, b), y1 = std::min(s.y1, height() - b);
            return y1 > y0 ? rect{b, y0, right, y1} : empty_rect;
        }
    return empty_rect;
}

rect listbox::part_rect_in(const widget& other, int32_t j) const
{
    const rect r = part_rect(j);
    if (rect_is_empty(r))
        return r;
    // Taken through window coordinates, so other may be any widget in the same window.
    const rect in_window = rect_to_window(r);
    const ipoint o = other.window_origin();
    return rect{in_window.x0 - o.x, in_window.y0 - o.y, in_window.x1 - o.x, in_window.y1 - o.y};
}

// --- drawing ------------------------------------------------------------------------------

void listbox::draw(paint_context& pc)
{
    theme* t = get_theme();
    widget_override_info* o = get_style_override();
    uint32_t list_colour = o && o->has_background ? o->background : t->listbox;
    int32_t b = border_of(*this);
    float s = dpi_scale();
    rect inner{pc.r.x0 + b, pc.r.y0 + b, pc.r.x1 - b, pc.r.y1 - b};
    // With a style background the rows are not filled, covered stays at the bottom of the inner
    // area, and the list colour fills all of it.
    bool rows_filled = !(o && o->has_background);
    // Rows fill their own rectangles: the list colour goes only below the last row
    // (a large list is not filled twice).
    int32_t covered = inner.y1;
    if (rows_filled)
        for (const listbox_slot& slot : slots)
            covered = std::min(covered, pc.r.y0 + slot.y0);
    if (covered < inner.y0)
        covered = inner.y0;
    draw_style frame;
    frame.stroke_colour = t->shade(list_colour);
    frame.stroke_width = float(b);
    pc.cv->draw_rect(pc.r, frame);
    draw_style below;
    below.fill_colour = list_colour;
    pc.cv->draw_rect(rect{inner.x0, inner.y0, inner.x1, covered}, below);
    // Only the frame and fill are drawn when the border leaves no inner area.
    if (inner.x1 <= inner.x0 || inner.y1 <= inner.y0)
        return;
    pc.cv->narrow_clip(inner);
    // e keeps the detail text and virtual rows clear of the bar and border.
    int32_t e = (scrollbar_visible() ? bar->width() : 0) + b;
    int32_t q = round_px(4.0 * s);
    int32_t bottom = pc.r.y0;
    int32_t sel = selected_row();
    for (const listbox_slot& slot : slots) {
        rect rr{inner.x0, bottom + slot.y0, inner.x1, bottom + slot.y1};
        // Slots outside the dirty rectangle are skipped.
        if (!rects_meet(rr, pc.dirty))
            continue;
        uint32_t colour = list_colour;
        if (!options.plain_rows) {
            colour = slot.odd ? t->listbox_odd : list_colour;
            if (slot.row == hover_row) {
                uint32_t mixed = 0;
                // Each byte is half the row colour plus about half the selection colour: row 200
                // and selection 100 give 100 + 50 = 150.
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t c = (colour >> shift) & 0xff, sc = (t->listbox_sel >> shift) & 0xff;
                    mixed |= ((c / 2 + sc * 129 / 256) & 0xff) << shift;
                }
                colour = mixed;
            }
            // The selected colour wins over hover and the odd stripe.
            if (slot.row == sel)
                colour = t->listbox_sel;
        }
        if (!(o && o->has_background)) {
            draw_style fill;
            fill.fill_colour = colour;
            pc.cv->draw_rect(rr, fill);
        }
        uint32_t text_colour = theme::contrast_color(colour);
        rect tr{rr.x0 + q, rr.y0, rr.x1, rr.y1};
        if (options.is_virtual) {
            tr.x1 -= q + e;
            if (tr.x1 > tr.x0)
                draw_row(pc, slot.row, tr, colour, text_colour);
            continue;
        }
        if (slot.row >= rows.count)
            continue;
        const listbox_row& r = rows.data[slot.row];
        font* f = get_font(r.text_font);
        text_ref main = options.translate_text ? translate(r.text.view()) : r.text.view();
        fitted_text ft;
        bool placed = fit_text(ft, f, main, tr, 0.0f, 1.0f);
        if (placed) {
            // The alpha is clamped to 0..255 and replaces the text colour's own alpha byte.
            uint32_t a = uint32_t(std::clamp(r.text_alpha, 0, 255));
            draw_fitted_text(*pc.cv, f, main, ft, (text_colour & 0xffffff) | a << 24);
        }
        if (!r.detail.is_empty()) {
            font* df = get_font(r.detail_font);
            fitted_text dt;
            if (fit_text(dt, df, r.detail.view(), tr, 1.0f, 1.0f)) {
                dt.x -= q + e;
                double main_end = placed ? ft.x + ft.width : tr.x0;
                // The detail is shown only when at least 16 scaled pixels separate it from the
                // main text. At scale 1, main text ending at 120 and detail starting at 130 leave
                // 10, so the detail is left out.
                if (main_end + 16.0 * s <= dt.x) {
                    uint32_t a = uint32_t(std::clamp(r.detail_alpha, 0, 255));
                    draw_fitted_text(*pc.cv, df, r.detail.view(), dt, (text_colour & 0xffffff) | a << 24);
                }
            }
        }
    }
}

// --- input --------------------------------------------------------------------------------

void listbox::on_key(int32_t key, uint8_t pressed)
{
    if (options.no_keyboard)
        return;
    int32_t cur = selected_row();
    int32_t pos = listed_position(cur);
    // Escape and Enter report the selected row on press before any navigation; Enter needs that
    // row to be listed.
    if (pressed && key == key_escape)
        on_escape(cur);
    if (pressed && (key == key_enter || key == 139) && pos >= 0)
        on_activate(listed.data[pos]);
    int32_t rh = row_height();
    // One row less than fits the inner height: inner 176 and rh 18 give (176 - 19) / 18 = 8, never
    // below 1.
    int32_t page = (inner_height() - rh - 1) / rh;
    if (page < 1)
        page = 1;
    if (!pressed)
        return;
    int64_t step;
    switch (key) {
    case key_up: step = -1; break;
    case key_down: step = 1; break;
    case key_page_up: step = -page; break;
    case key_page_down: step = page; break;
    case key_home: step = -move_to_end; break;
    case key_end: step = move_to_end; break;
    default: return;
    }
    if (listed.count == 0)
        return;
    on_before_select();
    invalidate_selection();
    // With nothing selected pos is -1, so Down lands on the first listed row and Up clamps to it.
    int64_t np = int64_t(pos) + step;
    if (np < 0)
        np = 0;
    if (np > listed.count - 1)
        np = listed.count - 1;
    int32_t r = listed.data[np];
    selection.clear();
    selection.push(r);
    on_select_changed();
    invalidate_row(r);
    scroll_to_row(r, 4);
}

void listbox::on_char(int32_t code)
{
    // Type-ahead on one character, for stored rows only.
    if (options.no_keyboard || listed.count == 0 || options.is_virtual)
        return;
    if (!((code >= 32 && code <= 127) || unicode_is_letter(code) || unicode_is_number(code)))
        return;
    string_builder typed;
    typed.append_char(code);
    int32_t start = listed_position(selected_row());
    // The search starts after the selected row and wraps around, so repeating a letter walks
    // through the rows that begin with it.
    start = start < 0 ? 0 : start + 1;
    int32_t found = -1;
    for (int32_t k = 0; k < listed.count; ++k) {
        int32_t r = listed.data[(start + k) % listed.count];
        if (r >= rows.count)
            continue;
        // With translate_text the match is against the text as drawn.
        text_ref text = options.translate_text ? translate(rows.data[r].text.view()) : rows.data[r].text.view();
        if (text.starts_with_nocase(typed.view())) {
            found = r;
            break;
        }
    }
    if (found < 0)
        return;
    weak_ref self(this);
    // The selection is posted to the main thread through a weak reference, so a list destroyed in
    // between is skipped.
    main_thread_post(main_thread_callable([self, found]() mutable {
        strong_ref<listbox> l = self.lock_as<listbox>();
        if (!l)
            return;
        l->select(found);
        l->scroll_to_row(found, 4);
    }));
}

void listbox::on_mouse_move(dpoint local, dpoint)
{
    int32_t y = int32_t(std::floor(local.y));
    // The hover changes only when the pointer is over a slot; elsewhere the last hovered row
    // stays.
    for (const listbox_slot& s : slots)
        if (y >= s.y0 && y < s.y1) {
            if (s.row != hover_row) {
                invalidate_row(hover_row);
                hover_row = s.row;
                invalidate_row(hover_row);
            }
            return;
        }
}

void listbox::on_mouse_leave()
{
    invalidate_row(hover_row);
    hover_row = -1;
}

void listbox::on_mouse_wheel(double notches)
{
    // Four rows per notch, and a positive count moves toward position 0.
    if (bar)
        bar->set_position(bar->position() - 4 * notches);
}

void listbox::on_mouse_button(int32_t button, uint8_t state)
{
    // Keeps the list alive while the callbacks below run.
    strong_ref<widget> hold(this);
    bool has_slot = false;
    int32_t remembered = -1;
    if (button == 1) {
        if (state == 1 || state == 2) {
            double_click_row = -1;
            capture_mouse();
            dpoint m = mouse_position();
            // The hover is refreshed from the current pointer before the press is tied to a row.
            on_mouse_move(m, m);
            for (const listbox_slot& s : slots)
                has_slot |= s.row == hover_row && hover_row >= 0;
            if (has_slot) {
                // State 1 records the pressed row; state 2 on that same row marks it for a double
                // click.
                if (state == 1)
                    pressed_row = hover_row;
                else if (hover_row == pressed_row)
                    double_click_row = hover_row;
            }
        } else {
            release_mouse();
            if (double_click_row >= 0)
                remembered = double_click_row;
            double_click_row = -1;
            // A release over the list selects the hovered row when it is placed, else nothing.
            // on_select_changed fires either way.
            if (has_flags(flag_hovered)) {
                on_before_select();
                if (!options.popup)
                    set_focus();
                invalidate_selection();
                for (const listbox_slot& s : slots)
                    has_slot |= s.row == hover_row && hover_row >= 0;
                selection.clear();
                if (has_slot) {
                    selection.push(hover_row);
                    scroll_to_row(hover_row, 0);
                }
                invalidate_row(selected_row());
                on_select_changed();
            }
        }
    }
    // A popup gives up focus on any release, whichever button it was.
    if (state == 0 && options.popup) {
        release_focus();
        if (m_window)
            m_window->deactivate_handler();
    }
    // The double click is reported last, after the selection and popup handling.
    if (remembered >= 0)
        on_double_click(remembered);
}

}  // namespace tessel
