// listbox: a vertical list of one-line rows with a scroll bar, one selected row, a
// hover highlight, keys, type-ahead, a filter text and sorting. Small lists hold their
// rows as listbox_row values; virtual lists only count rows and ask their owner which
// rows pass the filter and how a row is drawn, so a list of a million games costs one
// int per listed row.
//
// Only the rows on screen get slots and are drawn. Appending rows re-lays the list out
// (at the next frame) only while its end is on screen.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/widget.h"

namespace tessel {

class scrollbar;

struct listbox_row {
    string key;  // owner's text, never read here
    int32_t text_alpha = 255;
    int32_t text_font = 0;
    string text;  // drawn, filtered, searched, sorted
    int32_t detail_alpha = 255;
    int32_t detail_font = 0;
    string detail;  // drawn right-aligned when not empty
    delegate<void()> action;  // owner's, never called here
    int32_t tag = 0;
    void* user = nullptr;
};

struct listbox_options {
    uint8_t is_virtual = 0;
    uint8_t always_show_scrollbar = 0;
    uint8_t translate_text = 0;
    uint8_t no_keyboard = 0;
    uint8_t plain_rows = 0;
    // In a popup: a release takes no focus, gives it up and deactivates the window.
    uint8_t popup = 0;
    // The owner calls update itself whenever its rows change: the row-count source is
    // asked then, and the list takes no frames for it.
    uint8_t row_count_pushed = 0;
};

struct listbox_params {
    rect r = empty_rect;
    listbox_options options;
    delegate<void()> on_select_changed;
    delegate<void(int32_t)> on_activate;
    delegate<void(int32_t)> on_escape;
    delegate<void(int32_t)> on_double_click;
    delegate<void()> on_before_select;
    delegate<void()> on_filter_changed;
    void destroy();
};

struct listbox_slot {
    int32_t y0;  // relative to the list's bottom edge
    int32_t y1;
    int32_t row;
    int32_t odd;
};

class listbox : public widget {
public:
    TESSEL_POOLED_CLASS("listbox", 16);

    explicit listbox(listbox_params& p);
    ~listbox() override;

    void update(const frame_time& t) override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_leave() override;
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void on_mouse_wheel(double notches) override;
    void on_key(int32_t key, uint8_t pressed) override;
    void on_char(int32_t code) override;
    void draw(paint_context& pc) override;
    void arrange() override;
    int32_t part_count() const override { return 0; }
    // Part j is the j-th listed row (hidden rows of a filter not counted) while it has
    // a slot on screen.
    rect part_rect(int32_t j) const override;
    // part_rect in the local coordinates of another widget of the same window (a view
    // made of the list names the list's rows as its own parts).
    rect part_rect_in(const widget& other, int32_t j) const;
    virtual void select_index(int32_t row, bool silent);

    void add_row(const listbox_row& row);
    void add_virtual_row(bool quiet);
    void clear();
    bool remove_row(int32_t index);
    bool set_row(int32_t index, const listbox_row& row);
    bool move_row(int32_t index, int32_t delta);
    const listbox_row* row(int32_t index) const;
    int32_t get_row_count() const { return row_count; }
    int32_t listed_count() const { return listed.count; }
    int32_t find_row(text_ref text) const;
    const listbox_row* find_row_ptr(text_ref text) const;
    void select(int32_t index) { select_index(index, false); }
    void select_silent(int32_t index) { select_index(index, true); }
    bool select_by_text(text_ref text);
    // The selected row, or -1.
    int32_t selected_row() const { return selection.count ? selection.data[0] : -1; }
    void clear_selection();
    void unselect_all();
    void set_filter(const string& text);
    void sort_rows();
    void sort_rows_by(const delegate<bool(const listbox_row&, const listbox_row&)>& less);
    void scroll_to_row(int32_t row, int32_t margin);
    bool scrollbar_visible() const;
    void update_layout();
    // The scroll position the rows are placed with (0 while the bar is hidden).
    double visible_position() const;
    int32_t row_height() const;

    delegate<void()> on_select_changed;
    delegate<void(int32_t)> on_activate;
    delegate<void(int32_t)> on_escape;
    delegate<void(int32_t)> on_double_click;
    delegate<void()> on_before_select;
    delegate<void()> on_filter_changed;
    // Bound: asked every frame the list shows (virtual lists). Bind it before the
    // list's first frame.
    delegate<int32_t()> row_count_source;
    delegate<void(paint_context&, int32_t, const rect&, uint32_t, uint32_t)> draw_row;
    delegate<bool(int32_t)> is_row_listed;
    delegate<void()> on_rows_placed;
    scrollbar* bar = nullptr;
    int32_t row_count = 0;
    array<listbox_row> rows;
    array<int32_t> listed;
    array<listbox_slot> slots;
    array<int32_t> selection;
    string filter;
    int32_t hover_row = -1;
    int32_t pressed_row = -1;
    int32_t double_click_row = -1;
    listbox_options options;
    uint8_t dirty = 0;

private:
    // dirty := 1, and frames until the next one has laid out and painted the rows.
    void mark_dirty();
    // Set while update_layout runs: the scroll bar's change delegate, called when the
    // new range moves the position, finds the layout under way.
    uint8_t m_laying_out = 0;
    void place_rows();
    void relist();
    bool row_passes(int32_t index) const;
    void after_append();
    void invalidate_row(int32_t row);
    void invalidate_selection();
    int32_t listed_position(int32_t row) const;
    int32_t inner_height() const;
};

}  // namespace tessel
