/*
 * Implements a multi-line text edit widget. Its text is a list of styled lines (text, a font style
 * index and a replaceable flag), with a caret and a selection given as (col, line) positions and a
 * vertical scroll bar made when first needed. Each user edit is an undo action performed on the
 * widget, which is also the undo stack; apply and revert call back into delete_range,
 * insert_pieces and after_change to lay out, scroll and repaint. layout_rows turns the scroll
 * position into the rows of visible lines that drawing and hit testing read, so it must run after
 * the lines or the size change. Lines added by append_line are repainted in batches from update.
 */
#include "framework/ui/multi_edit.h"

#include "framework/graphics/canvas.h"
#include "framework/graphics/font_face.h"
#include "framework/ui/font.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"
#include "framework/ui/word_boundary.h"

#include <cmath>

namespace tessel {

// --- line store ------------------------------------------------------------------------------------

void line_store::remove_at(int32_t i)
{
    // Only removing the first live line takes the cheap path; any other index shifts the array
    // behind it, offset by m_first.
    if (i != 0) {
        m_lines.remove_at(m_first + i);
        return;
    }
    // Resetting the slot frees its text at once, although the slot stays in the array until the
    // next compaction.
    m_lines[m_first] = styled_line();
    ++m_first;
    int32_t n = count();
    if (n == 0) {
        clear();
    } else if (m_first >= 64 && m_first >= n) {
        for (int32_t k = 0; k < n; ++k)
            m_lines[k] = static_cast<styled_line&&>(m_lines[m_first + k]);
        m_lines.resize(n);
        m_first = 0;
    }
}

void line_store::clear()
{
    m_lines.clear();
    m_first = 0;
}

namespace {

// Undo actions reach the edit through the stack that runs them, because the edit is itself that
// undo stack.
multi_edit& me_of(undo_stack& s) { return static_cast<multi_edit&>(s); }

class multi_edit_insert_char final : public undo_action {
public:
    multi_edit_insert_char(text_pos p, int32_t c) : position(p), code_point(c) {}
    void apply(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        e.caret = position;
        // The byte offset is recorded at apply time so that revert erases exactly the bytes this
        // character took, whatever its encoded length.
        byte_offset = e.byte_of(position.line, position.col);
        e.lines[position.line].text.insert_char(byte_offset, code_point);
        e.caret.col = position.col + 1;
        // Typing changes one line only, so there is no relayout, but listeners are told.
        e.after_change(false, true);
    }
    void revert(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        string& t = e.lines[position.line].text;
        t.erase(byte_offset, t.char_length_at(byte_offset));
        e.caret = position;
        e.after_change(false, true);
    }
    text_pos position;
    int32_t code_point;
    int32_t byte_offset = -1;
};

// The removed bytes are kept as they were: a four-byte character comes back whole.
class multi_edit_delete_char final : public undo_action {
public:
    multi_edit_delete_char(text_pos p, uint8_t fwd) : position(p), forward(fwd) {}
    void apply(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        // A forward delete removes the character at the caret; a backspace removes the one before
        // it, and the caret ends at that index in both cases.
        int32_t i = forward ? position.col : position.col - 1;
        e.caret = position;
        removed = take_char(e.lines[position.line].text, i, code_point);
        e.caret.col = i;
        e.after_change(false, true);
    }
    void revert(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        int32_t i = forward ? position.col : position.col - 1;
        string& t = e.lines[position.line].text;
        t.insert(t.byte_offset_of_char(i), removed);
        e.caret = position;
        e.after_change(false, true);
    }
    text_pos position;
    int32_t code_point = -1;
    uint8_t forward;
    string removed;
};

class multi_edit_split_line final : public undo_action {
public:
    explicit multi_edit_split_line(text_pos p) : position(p) {}
    void apply(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        styled_line& l = e.lines[position.line];
        // The whole line is saved, so revert rebuilds it from the copy instead of joining the two
        // halves again.
        style = l.style;
        replaceable = l.replaceable;
        saved = l.text;
        int32_t b = l.text.byte_offset_of_char(position.col);
        styled_line tail;
        tail.style = style;
        // The new tail line copies the style but not the replaceable flag, which stays at its
        // default.
        tail.text = l.text.substr(b, -1);
        l.text.erase(b, -1);
        e.lines.insert_at(position.line + 1, tail);
        e.caret = text_pos{0, position.line + 1};
        // A split changes the line count, so rows are laid out again; on_change is not raised.
        e.after_change(true, false);
    }
    void revert(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        // Both halves go and the line as it was comes back.
        e.lines.remove_at(position.line + 1);
        styled_line& l = e.lines[position.line];
        l.style = style;
        l.replaceable = replaceable;
        l.text = saved;
        e.caret = position;
        e.after_change(true, false);
    }
    text_pos position;
    int32_t style = 0;
    uint8_t replaceable = 0;
    string saved;
};

class multi_edit_delete_range final : public undo_action {
public:
    // s0, s1 and c are the selection and caret to restore on revert; a and b bound the text that
    // is removed.
    multi_edit_delete_range(text_pos s0, text_pos s1, text_pos c, text_pos a, text_pos b)
        : saved_start(s0), saved_end(s1), saved_caret(c), start(a), end(b)
    {
    }
    void apply(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        e.caret = saved_caret;
        kept.clear();
        // Every line the range touches is copied before deletion, so revert can put them all back
        // in full.
        for (int32_t i = start.line; i <= end.line; ++i)
            kept.push(e.lines[i]);
        e.delete_range(start, end);
        e.caret = start;
        e.after_change(true, true);
    }
    void revert(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        // A range inside one line leaves the line count unchanged, so the copy replaces the line
        // in place.
        if (start.line == end.line && kept.count == 1) {
            e.lines[start.line] = kept[0];
        } else {
            // Otherwise the single merged line that delete_range left at start.line is replaced by
            // all the saved lines, in order.
            e.lines.remove_at(start.line);
            for (int32_t k = 0; k < kept.count; ++k)
                e.lines.insert_at(start.line + k, kept[k]);
        }
        e.caret = saved_caret;
        e.sel_start = saved_start;
        e.sel_end = saved_end;
        e.after_change(true, true);
    }
    text_pos saved_start, saved_end, saved_caret, start, end;
    array<styled_line> kept;
};

class multi_edit_insert_text final : public undo_action {
public:
    multi_edit_insert_text(text_pos p, array<string>&& parts) : position(p), pieces(static_cast<array<string>&&>(parts)) {}
    void apply(undo_stack& s) override
    {
        multi_edit& e = me_of(s);
        e.caret = position;
        e.insert_pieces(pieces);
        // The caret after insertion marks the end of the pasted text, so revert can remove exactly
        // that span.
        end = e.caret;
    }
    void revert(undo_stack& s) override { me_of(s).delete_range(position, end); }
    text_pos position;
    text_pos end{0, 0};
    array<string> pieces;
};

}  // namespace

// --- construction and text -----------------------------------------------------------------------

multi_edit::multi_edit(const multi_edit_params& p)
    : default_style(p.default_style),
      keep_empty_last_line(p.keep_empty_last_line),
      follow_end(p.follow_end),
      line_limit(p.line_limit)
{
    // flag_opaque is always added to the caller's flags; the caret, selection and scroll state
    // start from set_text_lines.
    flags |= p.flags | flag_opaque;
    m_rect = p.r;
    cursor = cursor_ibeam;
    set_text_lines(split_lines(p.text.view()));
}

multi_edit::~multi_edit() = default;

array<string> multi_edit::split_lines(text_ref t)
{
    array<string> pieces;
    // Empty text gives no pieces at all, not a single empty one; callers then add one empty line.
    if (t.length <= 0)
        return pieces;
    int32_t start = 0;
    for (int32_t i = 0; i < t.length; ++i) {
        char c = t.text[i];
        if (c != '\r' && c != '\n')
            continue;
        pieces.push(string::from_chars(t.text + start, i - start));
        // A "\r\n" pair counts as one break, while a lone "\r" or "\n" each ends a line. For
        // example "a\r\nb\n" gives "a", "b" and "" (the trailing break leaves an empty last
        // piece).
        if (c == '\r' && i + 1 < t.length && t.text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    pieces.push(string::from_chars(t.text + start, t.length - start));
    return pieces;
}

void multi_edit::replace_all_lines()
{
    // An open typing group holds positions in the old lines: it goes with the history.
    end_typing();
    // Every whole-text replacement also drops undo, since recorded positions would point into
    // lines that no longer exist.
    history()->clear();
}

void multi_edit::set_lines(const array<styled_line>& list)
{
    set_no_selection();
    if (m_window)
        redraw();
    // scroll_x is always reset here, whereas set_text_lines resets it only when follow_end is set.
    scroll_x = 0;
    replace_all_lines();
    lines.clear();
    for (const styled_line& l : list)
        lines.push(styled_line(l));
    // The edit always holds at least one line: an empty list becomes one replaceable empty line.
    if (list.is_empty()) {
        styled_line empty;
        empty.replaceable = 1;
        lines.push(static_cast<styled_line&&>(empty));
    } else if (keep_empty_last_line && !list[list.count - 1].text.is_empty()) {
        styled_line extra;
        extra.style = default_style;
        extra.replaceable = 1;
        lines.push(static_cast<styled_line&&>(extra));
    }
    layout_rows();
    // The caret goes to the end of the last line.
    caret = text_pos{line_length(lines.count() - 1), lines.count() - 1};
    if (m_window) {
        scroll_to_caret();
        redraw();
    }
    blink = 0;
}

void multi_edit::set_text_lines(const array<string>& texts)
{
    set_no_selection();
    if (m_window)
        redraw();
    if (follow_end)
        scroll_x = 0;
    replace_all_lines();
    lines.clear();
    for (const string& t : texts) {
        styled_line l;
        l.style = default_style;
        l.text = t;
        lines.push(static_cast<styled_line&&>(l));
    }
    // An extra line is added when the list is empty, or when keep_empty_last_line is set and the
    // last text is non-empty. Either way the added line is marked replaceable.
    bool extra = keep_empty_last_line && !texts.is_empty() && !texts[texts.count - 1].is_empty();
    if (texts.is_empty() || extra) {
        styled_line l;
        l.style = default_style;
        lines.push(static_cast<styled_line&&>(l));
    }
    if (texts.is_empty() || extra)
        lines.last().replaceable = 1;
    layout_rows();
    caret = text_pos{line_length(lines.count() - 1), lines.count() - 1};
    if (m_window) {
        if (follow_end)
            scroll_to_caret();
        redraw();
    }
    blink = 0;
}

void multi_edit::set_text(text_ref t) { set_text_lines(split_lines(t)); }

string multi_edit::text() const
{
    string out;
    // Every line, including the last, ends with "\n". For example, lines "a" and "b" give
    // "a\nb\n".
    for (int32_t i = 0; i < lines.count(); ++i) {
        out.append(lines[i].text);
        out.append_chars("\n", 1);
    }
    return out;
}

array<string> multi_edit::line_texts() const
{
    array<string> out;
    for (int32_t i = 0; i < lines.count(); ++i)
        out.push(lines[i].text);
    return out;
}

void multi_edit::append_line(const styled_line& line)
{
    // A selection dropped here disappears with the repaint for the line.
    set_no_selection();
    // Following the end is decided before the lines change, from where the current last line sits.
    bool at_end = follow_end || lines.count() == 0;
    if (!at_end) {
        int32_t top = row_top(lines.count() - 1);
        int32_t h = height();
        // row_top(i) gives line i's upper row edge in local y. The view keeps following when that
        // edge lies between 0 and the height plus one line, meaning the last line is at least
        // partly visible.
        at_end = top > 0 && top - line_height() < h;
    }
    if (at_end)
        scroll_x = 0;
    replace_all_lines();
    // A replaceable last line (the empty input line) is dropped so the new line takes its place;
    // it is added back below if needed.
    if (lines.count() > 0 && lines.last().replaceable)
        lines.remove_at(lines.count() - 1);
    lines.push(styled_line(line));
    if (keep_empty_last_line && !line.text.is_empty()) {
        styled_line input;
        input.replaceable = 1;
        lines.push(static_cast<styled_line&&>(input));
    }
    // With a positive line_limit, the oldest lines are dropped until the count fits.
    while (line_limit > 0 && lines.count() > line_limit)
        lines.remove_at(0);
    // The scroll bar's moves lay the rows out again but leave the repaint to update().
    m_appending = true;
    layout_rows();
    // As in set_lines, the caret goes to the end of the last line.
    caret = text_pos{line_length(lines.count() - 1), lines.count() - 1};
    if (m_window && at_end)
        scroll_to_caret();
    m_appending = false;
    // Only counts when shown in a window; the count saturates instead of overflowing, and update
    // or invalidate_line later repaint everything in one go.
    if (m_window && appended_unpainted < INT32_MAX)
        ++appended_unpainted;
    blink = 0;
}

void multi_edit::paint_appended()
{
    appended_unpainted = 0;
    // The time of this repaint starts the interval after which update repaints again.
    m_appended_painted_at = m_now;
    redraw();
}

// --- geometry ------------------------------------------------------------------------------------------

int32_t multi_edit::line_height() const { return round_px(18.0 * dpi_scale()); }

// Gets the line area by insetting r by 4 scaled pixels on each side and at least 1 pixel top and
// bottom, minus the scroll bar when it shows. For example, r {0,0,200,100} at scale 1 gives
// {4,1,196,99}, or x1 180 with a 16 pixel bar.
rect multi_edit::text_area(const rect& r) const
{
    // An edit not laid out yet has the empty rectangle, whose corners are the int
    // limits: no text area, and no arithmetic on them.
    if (r.x0 > r.x1 || r.y0 > r.y1)
        return empty_rect;
    float s = dpi_scale();
    int32_t sx = std::max(1, round_px(4.0 * s)), t = std::max(1, round_px(s));
    rect a{r.x0 + sx, r.y0 + t, r.x1 - sx, r.y1 - t};
    if (scroll_bar && scroll_bar->is_visible())
        a.x1 -= scroll_bar->width();
    if (a.x0 > a.x1 || a.y0 > a.y1)
        return empty_rect;
    return a;
}

double multi_edit::scroll_position() const
{
    return scroll_bar && scroll_bar->is_visible() ? scroll_bar->position() : 0.0;
}

int32_t multi_edit::row_top(int32_t i) const
{
    return round_px(height() - (i - scroll_position()) * line_height());
}

double multi_edit::line_layout(int32_t i, text_ref t, edit_layout& out)
{
    out.inner = empty_rect;
    // The style picks one of the font slots 0 to 7; out-of-range styles are clamped to that range.
    font* f = get_font(std::max(0, std::min(7, lines[i].style)));
    if (!f || !f->face)
        return 0;
    // Layout works in window coordinates: the row rectangle spans the text area horizontally and
    // one line height vertically, ending at row_top.
    rect R = rect_to_window(local_rect());
    rect a = text_area(R);
    if (rect_is_empty(a))
        return 0;
    int32_t y = row_top(i), L = line_height();
    out.inner = rect{a.x0, R.y0 + y - L, a.x1, R.y0 + y};
    fitted_text ft;
    if (!fit_text(ft, f, t, out.inner, 0.0f, 1.0f))
        return 0;
    out.x = ft.x;
    out.y = ft.y;
    out.options = ft.options;
    // Returns the fitted width of t, or 0 with an empty inner rectangle when there is no font or
    // no room.
    return ft.width;
}

void multi_edit::layout_rows()
{
    if (!m_window)
        return;
    float s = dpi_scale();
    int32_t L = line_height(), h = height(), t = std::max(1, round_px(s));
    // The bar is made once, after the edit has a window. It starts hidden with an empty range
    // (+inf to −inf) until set_range below.
    if (!scroll_bar) {
        scrollbar_params sp;
        sp.flags = flag_hidden;
        sp.range[0] = INFINITY;
        sp.range[1] = -INFINITY;
        sp.r = m_rect;
        strong_ref<scrollbar> made = make_ref<scrollbar>(sp);
        if (add_child(made.get())) {
            scroll_bar = made.get();
            scroll_bar->on_change = delegate<void()>([this] {
                layout_rows();
                // While append_line is running, scrolling only lays rows out; the repaint is left
                // to the batched append painting.
                if (!m_appending)
                    redraw();
            });
            scroll_bar->on_wheel = delegate<void(double)>([this](double n) {
                // One wheel notch on the bar scrolls three lines.
                scroll_bar->set_position(scroll_bar->position() - 3 * n);
            });
            string n = get_name();
            if (!n.is_empty())
                scroll_bar->set_name(string::concat(n, string(".scrollbar")));
        }
    }
    int32_t n = lines.count();
    if (scroll_bar) {
        // The highest scroll position lets the last line show with half a line to spare. For
        // example, 10 lines with height 100 and line height 18 give 10.5 − 5.56 ≈ 4.94.
        double top = n + 0.5 - double(h) / L;
        scroll_bar->set_range(drange{0, top > 0 ? top : 0});
        // The product is taken in 64 bits so a huge line count cannot overflow it; the bar shows
        // only when the lines are taller than the widget.
        if (int64_t(L) * n > h) {
            scroll_bar->set_size(round_px(16.0 * s), h - 2 * t);
            scroll_bar->widget::set_position(ipoint{width() - scroll_bar->width() - t, t});
            scroll_bar->set_visible(true);
        } else {
            scroll_bar->set_position_silent(0);
            scroll_bar->set_visible(false);
        }
    }
    rows.clear();
    rect a = text_area(local_rect());
    int32_t area_h = rect_is_empty(a) ? 0 : a.y1 - a.y0;
    double pos = scroll_position();
    // Only the lines near the view can meet it: row_top(i) >= 0 needs i <= pos + h / L.
    int32_t last = int32_t(std::floor(pos + double(h) / L)) + 1;
    int32_t first = int32_t(std::floor(pos + double(h - L - area_h) / L)) - 1;
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    for (int32_t i = first; i <= last; ++i) {
        int32_t y = round_px(h - (i - pos) * L);
        // A row is kept only if its upper edge is at least 0 and its lower edge is below the text
        // area's height.
        if (y >= 0 && y - L < area_h)
            rows.push(row{y - L, y, i});
    }
}

int32_t multi_edit::line_at_y(double y) const
{
    int32_t r = round_px(y);
    // If no row matches, the point maps to the last line.
    int32_t answer = lines.count() - 1;
    // Rows are stored in rising line order with falling y1, so the last row whose y1 exceeds the
    // point is the row that contains it.
    for (const row& w : rows)
        if (r < w.y1)
            answer = w.line;
    if (rows.count > 0 && r >= rows[0].y1)
        answer = std::max(rows[0].line - 1, 0);
    return answer;
}

int32_t multi_edit::col_at_x(int32_t x, int32_t line)
{
    // Returns −1 for a line that does not exist or has no usable font; callers then leave the
    // caret where it is.
    if (line < 0 || line >= lines.count())
        return -1;
    font* f = get_font(std::max(0, std::min(7, lines[line].style)));
    if (!f || !f->face)
        return -1;
    const string& t = lines[line].text;
    edit_layout L;
    line_layout(line, t.view(), L);
    // Local x becomes window x to match line_layout, and scroll_x shifts the text start.
    double X = x + window_origin().x;
    return char_nearest(*f->face, t, L, scroll_x + L.x, X);
}

rect multi_edit::caret_rect()
{
    if (caret.line < 0 || caret.line >= lines.count())
        return empty_rect;
    const string& t = lines[caret.line].text;
    edit_layout L;
    // The caret's x comes from measuring only the text before caret.col.
    double w = line_layout(caret.line, text_ref::from_chars(t.c_str(), t.byte_offset_of_char(caret.col)), L);
    if (rect_is_empty(L.inner))
        return empty_rect;
    return caret_bar(L, w);
}

void multi_edit::scroll_to_caret(int32_t index, int32_t pass)
{
    int32_t n_lines = lines.count();
    if (caret.line < 0 || caret.line >= n_lines)
        return;
    // Pass 1 skips the vertical step and scrolls horizontally to the given character index; other
    // passes also scroll vertically and use the caret's column.
    if (pass != 1) {
        if (scroll_bar && scroll_bar->is_visible()) {
            int32_t L = line_height(), h = height();
            double pos = scroll_bar->position();
            double u = (caret.line - pos) * L;
            if (u < 0)
                scroll_bar->set_position(caret.line);
            else if (u + L >= h)
                scroll_bar->set_position(caret.line + 1 - double(h) / L);
        }
        index = caret.col;
    }
    scroll_line_to(lines[caret.line].text, index, pass);
}

// --- selection and editing ------------------------------------------------------------------------------

void multi_edit::reset_view()
{
    caret = text_pos{0, 0};
    layout_rows();
    scroll_to_caret();
    redraw();
}

void multi_edit::clear_selection()
{
    set_no_selection();
    if (m_window)
        redraw();
}

void multi_edit::extend_selection(text_pos from, text_pos to)
{
    if (!move_selection_end(sel_start, sel_end, has_selection(), from, to))
        set_no_selection();
    redraw();
}

void multi_edit::after_change(bool relayout, bool notify)
{
    // A change in line count needs new rows and a full repaint. A change inside one line repaints
    // only that line, unless scrolling repaints more.
    if (relayout) {
        layout_rows();
        scroll_to_caret();
        redraw();
    } else {
        // A change inside one line repaints that line (a scroll repaints everything).
        scroll_to_caret();
        invalidate_line(caret.line);
    }
    if (notify)
        on_change();
}

void multi_edit::invalidate_line(int32_t line)
{
    // With appended lines waiting, this line alone would show the rows' new places.
    if (appended_unpainted > 0) {
        paint_appended();
        return;
    }
    // The strip covers the line's row across the full widget width.
    int32_t y = row_top(line);
    rect r{0, y - line_height(), width(), y};
    invalidate(&r);
}

void multi_edit::delete_range(text_pos start, text_pos end)
{
    styled_line& first = lines[start.line];
    // Columns are character indices, turned into byte offsets per line before erasing.
    int32_t b0 = first.text.byte_offset_of_char(start.col);
    if (start.line == end.line) {
        int32_t b1 = first.text.byte_offset_of_char(end.col);
        first.text.erase(b0, b1 - b0);
    } else {
        const string& last = lines[end.line].text;
        string tail = last.substr(last.byte_offset_of_char(end.col), -1);
        first.text.erase(b0, -1);
        first.text.append(tail);
        // Lines are removed from the highest down, so the indices still to remove stay valid.
        for (int32_t i = end.line; i > start.line; --i)
            lines.remove_at(i);
    }
    caret = start;
    blink = 0;
    layout_rows();
    scroll_to_caret();
    redraw();
}

void multi_edit::insert_pieces(const array<string>& pieces)
{
    if (pieces.is_empty())
        return;
    styled_line& l = lines[caret.line];
    int32_t b = l.text.byte_offset_of_char(caret.col);
    string tail = l.text.substr(b, -1);
    l.text.erase(b, -1);
    l.text.append(pieces[0]);
    // For example, line "abXY" with the caret at column 2 and pieces "1", "2", "3" becomes "ab1",
    // "2" and "3XY", with the caret at column 1 of the third line.
    if (pieces.count == 1) {
        l.text.append(tail);
        caret.col += pieces[0].char_count();
    } else {
        // New lines take the style of the line they were pasted into.
        int32_t style = l.style;
        for (int32_t k = 1; k < pieces.count; ++k) {
            styled_line added;
            added.style = style;
            added.text = pieces[k];
            if (k == pieces.count - 1)
                added.text.append(tail);
            lines.insert_at(caret.line + k, added);
        }
        caret = text_pos{pieces[pieces.count - 1].char_count(), caret.line + pieces.count - 1};
    }
    blink = 0;
    layout_rows();
    scroll_to_caret();
    redraw();
}

void multi_edit::delete_selection(bool inside_group)
{
    // Closing any typing group first keeps the deletion a separate undo step. inside_group lets
    // Enter bundle it with its split.
    end_typing();
    if (!inside_group)
        begin_unnamed_group();
    perform(new multi_edit_delete_range(sel_start, sel_end, caret, sel_start, sel_end));
    if (!inside_group)
        end_group();
    set_no_selection();
    scroll_to_caret();
    redraw();
}

void multi_edit::copy()
{
    if (!has_selection())
        return;
    string out;
    for (int32_t i = sel_start.line; i <= sel_end.line; ++i) {
        const string& t = lines[i].text;
        int32_t b0 = i == sel_start.line ? t.byte_offset_of_char(sel_start.col) : 0;
        // Lines inside the selection are copied whole; only the first and last lines are cut at
        // the selection columns.
        int32_t b1 = i == sel_end.line ? t.byte_offset_of_char(sel_end.col) : t.length();
        // Lines are joined with "\n" and no break follows the last one.
        if (i > sel_start.line)
            out.append_chars("\n", 1);
        out.append(t.substr(b0, b1 - b0));
    }
    set_clipboard_text(out);
}

void multi_edit::paste()
{
    if (has_flags(flag_read_only))
        return;
    string clip;
    if (!take_clipboard(clip))
        return;
    array<string> pieces = split_lines(clip.view());
    begin_unnamed_group();
    perform(new multi_edit_insert_text(caret, static_cast<array<string>&&>(pieces)));
    end_group();
    refresh();
}

void multi_edit::select_all_text()
{
    int32_t last = lines.count() - 1;
    sel_start = text_pos{0, 0};
    sel_end = text_pos{line_length(last), last};
    // An edit whose only line is empty gives no selection, and the caret returns to the start.
    if (has_selection()) {
        caret = sel_end;
    } else {
        set_no_selection();
        caret = text_pos{0, 0};
    }
    scroll_to_caret();
    redraw();
}

void multi_edit::delete_forward()
{
    begin_unnamed_group();
    // Inside a line, one character is removed. At the end of a line that is not the last, the next
    // line is joined on by deleting from the caret to that line's start. At the very end nothing
    // is performed.
    if (caret.col < line_length(caret.line))
        perform(new multi_edit_delete_char(caret, 1));
    else if (caret.line < lines.count() - 1)
        perform(new multi_edit_delete_range(sel_start, sel_end, caret, caret, text_pos{0, caret.line + 1}));
    end_group();
    refresh();
}

// --- keys and characters ------------------------------------------------------------------------------

void multi_edit::on_key(int32_t key, uint8_t pressed)
{
    if (!pressed || has_flags(flag_disabled))
        return;
    bool read_only = has_flags(flag_read_only);
    int32_t mods = key_modifiers();
    bool ctrl = (mods & modifier_control) != 0, shift = (mods & modifier_shift) != 0;
    int32_t last = lines.count() - 1;
    text_pos old = caret;
    enum { none, step, jump } kind = none;
    switch (key) {
    case key_up:
        end_typing();
        caret.line = std::max(caret.line - 1, 0);
        kind = step;
        break;
    case key_down:
        end_typing();
        caret.line = std::min(caret.line + 1, last);
        kind = step;
        break;
    case key_left:
        end_typing();
        // Left at column 0 wraps to the end of the previous line, and right at the line end wraps
        // to the start of the next.
        if (caret.col == 0 && caret.line > 0)
            caret = text_pos{line_length(caret.line - 1), caret.line - 1};
        else if (ctrl)
            caret.col = find_word_boundary(lines[caret.line].text, caret.col, -1);
        else
            caret.col = std::max(caret.col - 1, 0);
        kind = step;
        break;
    case key_right:
        end_typing();
        if (caret.col >= line_length(caret.line) && caret.line < last)
            caret = text_pos{0, caret.line + 1};
        else if (ctrl)
            caret.col = find_word_boundary(lines[caret.line].text, caret.col, +1);
        else
            caret.col = std::min(caret.col + 1, line_length(caret.line));
        kind = step;
        break;
    case key_page_up:
    case key_page_down: {
        end_typing();
        rect a = text_area(local_rect());
        int32_t area_h = rect_is_empty(a) ? 0 : a.y1 - a.y0;
        // A page is the text area's height in whole lines less one pixel, at least one line. For
        // example, area 98 with line height 18 gives 5. The caret and the view both move by it.
        int32_t page = std::max(1, (area_h - 1) / line_height());
        double pos = scroll_position();
        bool up = key == key_page_up;
        caret.line = up ? std::max(caret.line - page, 0) : std::min(caret.line + page, last);
        if (scroll_bar)
            scroll_bar->set_position(up ? pos - page : pos + page);
        kind = step;
        break;
    }
    case key_home:
        end_typing();
        // Ctrl+Home and Ctrl+End go to the first and last lines; plain Home and End stay on the
        // caret's line.
        if (ctrl)
            caret.line = 0;
        caret.col = 0;
        kind = jump;
        break;
    case key_end:
        end_typing();
        if (ctrl)
            caret.line = last;
        caret.col = line_length(caret.line);
        kind = jump;
        break;
    default:
        // Other keys go to the shared editing handler; only keys it handles repaint.
        if (editing_key(key, ctrl, shift, read_only))
            refresh();
        break;
    }
    if (kind == none)
        return;
    // Up and down keep the column, so it is clamped to the new line's length here.
    caret.line = std::max(0, std::min(caret.line, last));
    caret.col = std::max(0, std::min(caret.col, line_length(caret.line)));
    if (shift) {
        extend_selection(old, caret);
    } else {
        if (kind == step && has_selection()) {
            // A plain step with a selection lands the caret on the selection's edge: sel_start
            // when moving back or not moving, sel_end when moving forward. A caret that stayed at
            // sel_end is kept. Home and End do not do this.
            if (!(caret == old && caret == sel_end))
                caret = caret <= old ? sel_start : sel_end;
        }
        clear_selection();
    }
    scroll_to_caret();
}

void multi_edit::on_char(int32_t c)
{
    if (!typing_allowed())
        return;
    // Escape clears the selection even in a read-only edit.
    if (c == key_escape) {
        clear_selection();
        return;
    }
    if (has_flags(flag_read_only))
        return;
    bool one_line = false;
    // Codes 32 and above are treated as characters to insert; below that only backspace and Enter
    // do anything.
    if (c >= 32) {
        if (!storable_code_point(c))
            return;
        // A typed character repaints one line, unless it replaced a selection, which can span
        // several lines.
        one_line = !has_selection();
        if (has_selection())
            delete_selection(false);
        const string& t = lines[caret.line].text;
        begin_typing(t, t.byte_offset_of_char(caret.col), c);
        perform(new multi_edit_insert_char(caret, c));
    } else {
        end_typing();
        if (c == key_backspace) {
            if (has_selection()) {
                delete_selection(false);
            } else {
                begin_unnamed_group();
                // Backspace at column 0 joins this line onto the end of the previous one.
                if (caret.col == 0 && caret.line > 0)
                    perform(new multi_edit_delete_range(sel_start, sel_end, caret,
                                                        text_pos{line_length(caret.line - 1), caret.line - 1}, caret));
                else if (caret.col > 0)
                    one_line = perform(new multi_edit_delete_char(caret, 0));
                end_group();
            }
        } else if (c == key_enter) {
            begin_unnamed_group();
            if (has_selection())
                delete_selection(true);
            perform(new multi_edit_split_line(caret));
            end_group();
        } else {
            return;
        }
    }
    if (one_line) {
        scroll_to_caret();
        invalidate_line(caret.line);
    } else {
        refresh();
    }
}

// --- mouse and focus ----------------------------------------------------------------------------------

void multi_edit::select_word_at_caret()
{
    close_typing();
    // word_at fills in both columns on the caret's line; an empty result means there is no word
    // there.
    sel_start = sel_end = text_pos{0, caret.line};
    word_at(lines[caret.line].text, caret.col, sel_start.col, sel_end.col);
    if (sel_start.col < sel_end.col) {
        caret = sel_start;
        // Scrolling first with the caret at the word's start, then with it at the word's end,
        // brings as much of the word as fits into view.
        scroll_to_caret(-1, 2);
        caret = sel_end;
    } else {
        set_no_selection();
    }
    scroll_to_caret();
    redraw();
}

void multi_edit::on_mouse_button(int32_t button, uint8_t state)
{
    if (!left_press(button, state))
        return;
    if (!has_focus())
        set_focus();
    dpoint m = mouse_position();
    int32_t line = line_at_y(m.y);
    int32_t col = col_at_x(round_px(m.x), line);
    if (col >= 0) {
        caret = text_pos{col, line};
        clear_selection();
        refresh();
    }
    // The drag anchor is set only when capture starts, so later presses during a drag keep it.
    if (!has_mouse_capture()) {
        capture_mouse();
        drag_anchor = caret;
    }
    // State 2 selects the whole word under the new caret.
    if (state == 2)
        select_word_at_caret();
}

void multi_edit::on_mouse_move(dpoint local, dpoint)
{
    // A negative anchor column means no drag is active.
    if (!has_mouse_capture() || drag_anchor.col < 0)
        return;
    int32_t line = line_at_y(local.y);
    int32_t col = col_at_x(round_px(local.x), line);
    if (col < 0)
        return;
    caret = text_pos{col, line};
    extend_selection(drag_anchor, caret);
    // The anchor follows the caret, so each move extends the selection only by the step just made.
    drag_anchor = caret;
    scroll_to_caret();
    redraw();
}

void multi_edit::on_mouse_wheel(double notches)
{
    if (key_modifiers() & modifier_shift) {
        // With shift, the wheel scrolls sideways by 30 scaled pixels per notch; scroll_x never
        // goes above 0.
        scroll_x = std::min(0, scroll_x + round_px(dpi_scale() * notches * 30));
        redraw();
    } else if (scroll_bar) {
        scroll_bar->set_position(scroll_bar->position() - 3 * notches);
    }
}

void multi_edit::on_focus_gained()
{
    blink = 0;
    redraw();
}

// --- frame ---------------------------------------------------------------------------------------------

void multi_edit::arrange()
{
    layout_children();
    layout_rows();
}

void multi_edit::on_first_update(const frame_time&) { scroll_to_caret(); }

void multi_edit::update(const frame_time& t)
{
    m_now = t.total;
    const float blink_before = blink;
    text_field::update(t);
    if (appended_unpainted == 0)
        return;
    // The caret's repaint would show the new rows in its strip alone.
    const bool caret_repainted = has_focus() && (blink_before <= 0.5f) != (blink <= 0.5f);
    // Pending appended lines are painted when the caret's blink crosses 0.5 (its repaint would
    // otherwise show new rows in one strip) or when append_repaint_interval has passed since the
    // last batch.
    if (caret_repainted || m_now - m_appended_painted_at >= append_repaint_interval)
        paint_appended();
}

void multi_edit::on_resize(const rect&) { refresh(); }

void multi_edit::draw(paint_context& pc)
{
    theme* th = get_theme();
    colours c = draw_field(pc, has_focus() ? th->edit_sel : th->disabled);
    rect a = text_area(pc.r);
    // With no room for text, only the field background is drawn.
    if (rect_is_empty(a) || a.x1 <= a.x0 || a.y1 <= a.y0)
        return;
    rect saved = pc.cv->get_clip();
    pc.cv->narrow_clip(a);
    bool selecting = has_selection();
    text_style style;
    // Rows outside the part being repainted (one line after a key) are not drawn.
    rect clip = pc.cv->get_clip();
    for (const row& rw : rows) {
        // Rows outside the current clip are skipped, so a one-line repaint draws just that row.
        if (rw.line >= lines.count() || pc.r.y0 + rw.y1 <= clip.y0 || pc.r.y0 + rw.y0 >= clip.y1)
            continue;
        const styled_line& l = lines[rw.line];
        font* f = get_font(std::max(0, std::min(7, l.style)));
        if (!f || !f->face)
            continue;
        edit_layout L;
        line_layout(rw.line, l.text.view(), L);
        if (rect_is_empty(L.inner))
            continue;
        double x = scroll_x + L.x;
        if (!selecting || rw.line < sel_start.line || rw.line > sel_end.line) {
            style.colour = c.text;
            if (l.text.length() > 0)
                pc.cv->draw_text(*f->face, l.text.view(), point2{x, L.y}, L.options, style);
            continue;
        }
        int32_t n = l.text.length();
        // Selected lines are drawn as three runs: before, inside and after the selection. The
        // middle run's width places the selection fill.
        int32_t b0 = rw.line == sel_start.line ? l.text.byte_offset_of_char(sel_start.col) : 0;
        int32_t b1 = rw.line == sel_end.line ? l.text.byte_offset_of_char(sel_end.col) : n;
        text_ref runs[3] = {text_ref::from_chars(l.text.c_str(), b0),
                            text_ref::from_chars(l.text.c_str() + b0, b1 - b0),
                            text_ref::from_chars(l.text.c_str() + b1, n - b1)};
        double widths[3];
        measure_runs(*f->face, runs, L.options, L.options.previous_character, widths);
        // A line whose selection goes on to the next line gets an extra quarter of a line height
        // of fill past its end, which marks the line break as selected.
        int32_t more = rw.line < sel_end.line ? round_px(18.0 * dpi_scale() * 0.25) : 0;
        rect sr{round_px(x + widths[0]), L.inner.y0, round_px(x + widths[0] + widths[1]) + more, L.inner.y1};
        if (sr.x1 > sr.x0) {
            draw_style ss;
            ss.fill_colour = c.selection;
            pc.cv->draw_rect(sr, ss);
        }
        draw_runs(pc, *f->face, runs, widths, x, L.y, L.options, c);
    }
    draw_caret(pc);
    // The clip saved before narrowing is put back after the caret is drawn.
    pc.cv->set_clip(saved);
}

}  // namespace tessel
