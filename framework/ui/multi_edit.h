// multi_edit: the multi-line text field. As an editor it takes typing, the caret keys,
// the clipboard and the mouse like the single-line edit, with its own undo history and
// typing grouped by words; read-only it is a console or log: lines are appended one by
// one, each in a style (font slot) of its own, the oldest fall away beyond a line
// limit, a replaceable last line serves as a prompt or input line, and the view
// follows the end while the user has not scrolled it away.
//
// Positions are (column in characters, line). Line breaks in set_text and pasted text:
// CR LF is one break, and CR alone and LF alone are one each; text() writes one LF
// after every line. The vertical scroll bar is a child made on the first layout inside
// a window. Only the lines that meet the view are laid out, measured and drawn.
//
// Appended lines are repainted by the per-frame update, not by append_line, and at
// most every append_repaint_interval: a line after a quiet spell shows at the next
// frame, and lines arriving frame after frame show within the interval. Each appended
// line moves every row, so each such repaint draws the whole view; at one a frame an
// engine printing a thousand lines a second or more would cost a tenth of a core. A
// key, a selection or the caret blinking while appended lines wait repaints
// everything at once, so no part of the view shows newer lines than the rest.
// Main thread only.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/text_field.h"

#include <climits>

namespace tessel {

class scrollbar;

struct text_pos {
    int32_t col;
    int32_t line;
    bool operator==(const text_pos& o) const { return col == o.col && line == o.line; }
    bool operator<(const text_pos& o) const { return line < o.line || (line == o.line && col < o.col); }
    bool operator<=(const text_pos& o) const { return !(o < *this); }
};

struct styled_line {
    int32_t style = 0;        // font slot 0..7
    uint8_t replaceable = 0;  // the next appended line replaces this one
    string text;              // without a line break
};

template <>
inline constexpr bool array_relocatable<styled_line> = true;

struct multi_edit_params {
    uint32_t flags = 0;
    int32_t default_style = 0;
    uint8_t keep_empty_last_line = 0;
    uint8_t follow_end = 0;
    rect r = empty_rect;
    string text;
    int32_t line_limit = 0;  // 0 or less: no limit
    void destroy() { text.clear(); }
};

// The lines of a multi_edit: an array whose first lines can be dropped in constant time
// (a console at its limit drops one per appended line); the gap is closed once it is as
// large as what remains.
class line_store {
public:
    int32_t count() const { return m_lines.count - m_first; }
    styled_line& operator[](int32_t i) { return m_lines[m_first + i]; }
    const styled_line& operator[](int32_t i) const { return m_lines[m_first + i]; }
    styled_line& last() { return m_lines.last(); }
    void push(styled_line&& l) { m_lines.push(static_cast<styled_line&&>(l)); }
    void insert_at(int32_t i, const styled_line& l) { m_lines.insert_at(m_first + i, l); }
    void remove_at(int32_t i);
    void clear();

private:
    array<styled_line> m_lines;
    int32_t m_first = 0;
};

class multi_edit : public text_field {
public:
    TESSEL_POOLED_CLASS("multi_edit", 16);

    static constexpr double append_repaint_interval = 1.0 / 30;

    // A visible line: its extent relative to the edit's bottom edge (y up).
    struct row {
        int32_t y0;
        int32_t y1;
        int32_t line;
    };

    explicit multi_edit(const multi_edit_params& p);
    ~multi_edit() override;

    void on_first_update(const frame_time& t) override;
    void update(const frame_time& t) override;
    void on_resize(const rect& r) override;
    void on_focus_lost() override { redraw(); }
    void on_focus_gained() override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void on_mouse_wheel(double notches) override;
    void on_key(int32_t key, uint8_t pressed) override;
    void on_char(int32_t code) override;
    void draw(paint_context& pc) override;
    void arrange() override;

    // Console use: one line at the end (history and selection cleared).
    void append_line(const styled_line& line);
    void set_lines(const array<styled_line>& list);
    void set_text_lines(const array<string>& texts);
    void set_text(text_ref t);
    // Every line followed by one LF.
    string text() const;
    array<string> line_texts() const;
    int32_t line_count() const { return lines.count(); }

    void reset_view();
    void clear_selection() override;
    bool has_selection() const override
    {
        return sel_end.line > sel_start.line || (sel_start.line == sel_end.line && sel_start.col < sel_end.col);
    }
    void extend_selection(text_pos from, text_pos to);
    void copy() override;
    void paste() override;
    void delete_selection(bool inside_group);

    int32_t line_height() const;
    rect text_area(const rect& r) const;
    int32_t line_at_y(double y) const;
    int32_t col_at_x(int32_t x, int32_t line);
    rect caret_rect() override;
    void scroll_to_caret(int32_t index = -1, int32_t pass = 0) override;
    void layout_rows();
    // The scroll position in lines (0 while the bar is hidden).
    double scroll_position() const;

    // The undo actions' work.
    void delete_range(text_pos start, text_pos end);
    void insert_pieces(const array<string>& pieces);
    void after_change(bool relayout, bool notify);
    void invalidate_line(int32_t line);
    int32_t line_length(int32_t line) const { return lines[line].text.char_count(); }
    int32_t byte_of(int32_t line, int32_t col) const { return lines[line].text.byte_offset_of_char(col); }

    // Splits a text at CR LF, CR and LF, keeping empty pieces.
    static array<string> split_lines(text_ref t);

    delegate<void()> on_change;
    array<row> rows;
    line_store lines;
    scrollbar* scroll_bar = nullptr;
    text_pos caret{0, 0};
    text_pos drag_anchor{-1, -1};
    text_pos sel_start{INT_MAX, INT_MAX};
    text_pos sel_end{INT_MIN, INT_MIN};
    int32_t default_style;
    uint8_t keep_empty_last_line;
    uint8_t follow_end;
    int32_t line_limit;
    // Lines appended since the view was last repainted for them.
    int32_t appended_unpainted = 0;

protected:
    double layout_caret_line(text_ref t, edit_layout& out) override { return line_layout(caret.line, t, out); }
    void select_all_text() override;
    void delete_selected_text() override { delete_selection(false); }
    void delete_forward() override;

private:
    void set_no_selection()
    {
        sel_start = text_pos{INT_MAX, INT_MAX};
        sel_end = text_pos{INT_MIN, INT_MIN};
    }
    // Lays out a text of line i in its row (window coordinates); its width.
    double line_layout(int32_t i, text_ref t, edit_layout& out);
    int32_t row_top(int32_t i) const;
    void select_word_at_caret();
    void replace_all_lines();
    // Repaints the whole view for the lines appended meanwhile.
    void paint_appended();

    double m_appended_painted_at = -1e300;  // frame time of that repaint
    double m_now = 0;                       // the latest frame's time
    bool m_appending = false;               // inside append_line
};

}  // namespace tessel
