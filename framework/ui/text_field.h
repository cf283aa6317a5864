// text_field: what the one-line edit and the multi-line edit share as text editors,
// each over its own text (one string; lines of strings). It holds the caret blink, the
// sideways scroll and the open typing group of the widget's undo history (typed
// characters are grouped word by word: a change between separator and non-separator
// opens a new group), and does the work that is the same in both: the clipboard and
// undo keys, keeping the caret in view sideways, the caret bar, finding the character
// under the mouse and the word under the caret, and painting the field, a line with a
// selection in it and the caret.
//
// A derived widget gives its caret rectangle, its scroll to the caret, the layout of
// the caret's line and the editing steps the keys call. Main thread only.
#pragma once

#include "framework/graphics/glyph_run_options.h"
#include "framework/ui/undo_stack.h"
#include "framework/ui/widget.h"

namespace tessel {

class font_face;

// Where a text goes inside the field: its origin (window pixels), run options and the
// inner rectangle; the width is the layout's result.
struct edit_layout {
    double x = 0;
    double y = 0;
    glyph_run_options options;
    rect inner = empty_rect;
};

// Removes character `index` of t and gives back its bytes as they were (a four-byte
// character, or a broken sequence, comes back whole on undo); code_point receives it.
string take_char(string& t, int32_t index, int32_t& code_point);

// Moves one end of a selection [start, end) (empty unless `had`): the end at `from`
// goes to `to`, or a new selection spans from and to. False when it ends up empty.
template <class P>
bool move_selection_end(P& start, P& end, bool had, P from, P to)
{
    if (!had) {
        start = from;
        end = to;
    } else if (from == end) {
        end = to;
    } else {
        start = to;
    }
    if (end < start) {
        P t = start;
        start = end;
        end = t;
    }
    return start < end;
}

class text_field : public widget, public undo_stack {
public:
    // The caret blinks every frame.
    text_field() { set_wants_frames(true, false); }
    void update(const frame_time& t) override;
    void on_mouse_enter() override { redraw(); }
    void on_mouse_leave() override { redraw(); }

    // Window coordinates; empty_rect without room.
    virtual rect caret_rect() = 0;
    // Scrolls sideways (and, with lines, up or down) until the caret shows; `index` and
    // `pass` are the inner steps of the sideways scroll (see scroll_line_to).
    virtual void scroll_to_caret(int32_t index = -1, int32_t pass = 0) = 0;
    virtual bool has_selection() const = 0;
    virtual void clear_selection() = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;

    void refresh();
    // Ends an open typing group, the mouse drag and the caret's dark phase.
    void end_typing();

    int32_t scroll_x = 0;
    float blink = 0;
    uint8_t typing_group_open = 0;

protected:
    // Lays out a part of the caret's line (from its start) as drawing does; its width.
    virtual double layout_caret_line(text_ref t, edit_layout& out) = 0;
    virtual void select_all_text() = 0;
    virtual void delete_selected_text() = 0;
    // Delete without a selection.
    virtual void delete_forward() = 0;

    // The clipboard and undo keys (ctrl+A, C, X, V, shift+Insert, Delete, ctrl+Z, Y);
    // a read-only field copies only. True when an undo or a redo ran.
    bool editing_key(int32_t key, bool ctrl, bool shift, bool read_only);
    // The clipboard's text for a paste, read before typing ends and the selection is
    // deleted; false, with nothing changed, when it is empty.
    bool take_clipboard(string& clip);
    // Whether on_char takes typing under the current modifiers: AltGr arrives as
    // ctrl+alt on Windows, so its characters are typed, and ctrl alone is not.
    bool typing_allowed() const;
    // Lone surrogates and values past the last code point would be stored as broken
    // UTF-8.
    static bool storable_code_point(int32_t c) { return !((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF); }
    // Opens the typing group for character c typed at byte b of line t.
    void begin_typing(const string& t, int32_t b, int32_t c);
    // The mouse buttons' common part: the release of the left button ends a drag. True
    // for a press (or a double click) of the left button on an enabled field.
    bool left_press(int32_t button, uint8_t state);
    // Ends the drag and closes the typing group before a word is selected.
    void close_typing();
    // The word run of t that holds character col or lies nearest before it: [start,
    // end), empty (0, 0) when there is none.
    static void word_at(const string& t, int32_t col, int32_t& start, int32_t& end);

    // One sideways scroll step over `shown`, the caret's line: index is the character
    // to show. Pass 0 looks eight characters beyond the caret for context (pass 1) and
    // comes back to the caret (pass 2).
    void scroll_line_to(const string& shown, int32_t index, int32_t pass);
    // The caret bar after a width w of layout L.
    rect caret_bar(const edit_layout& L, double w) const;
    // The character of t nearest window x X, its first character drawn at `start`.
    static int32_t char_nearest(const font_face& face, const string& t, const edit_layout& L, double start, double X);
    void invalidate_caret();

    struct colours {
        uint32_t selection;
        uint32_t text;
        uint32_t selected;
    };
    // Draws the field's background and border; the colours of its text given the
    // selection colour.
    colours draw_field(paint_context& pc, uint32_t selection);
    // Measures the three runs (before, in and after the selection) with options o, the
    // first kerning against character `previous`.
    static void measure_runs(const font_face& face, const text_ref runs[3], const glyph_run_options& o,
                             int32_t previous, double widths[3]);
    // Draws the three runs from x, each next run kerning against the last character.
    static void draw_runs(paint_context& pc, const font_face& face, const text_ref runs[3], const double widths[3], double x,
                          double y, glyph_run_options o, const colours& c);
    void draw_caret(paint_context& pc);
};

}  // namespace tessel
