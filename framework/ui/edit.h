// edit: the one-line text entry field. It holds a UTF-8 text with a caret and a
// selection counted in characters (code points), scrolls the text sideways to keep
// the caret in view with eight characters of context, takes typing, the caret keys and
// the clipboard shortcuts, selects with the mouse (drag and double click), and keeps
// its own undo history with typed characters grouped word by word. The owner hears of
// changes through on_change, of Enter and of leaving the field after a change through
// on_commit, and of Escape and Tab.
//
// Password mode shows and measures stars, refuses copy and paste, moves the caret by
// characters on ctrl+arrow and selects no word on a double click. A read-only edit
// ignores every key (the caret keys too) and all typing, while the mouse still selects.
//
// Characters arrive whole (the window joins UTF-16 surrogate pairs), so a character
// above U+FFFF is inserted, deleted and restored by undo as one character of four
// UTF-8 bytes. Main thread only.
#pragma once

#include "framework/core/delegate.h"
#include "framework/ui/text_field.h"

#include <climits>

namespace tessel {

struct edit_params {
    uint32_t flags = 0;  // ORed into the widget flags (flag_read_only, flag_no_border)
    rect r = empty_rect;
    string text;
    uint8_t password = 0;
    uint8_t commit_on_focus_loss = 0;
    void destroy() { text.clear(); }
};

class edit : public text_field {
public:
    TESSEL_POOLED_CLASS("edit", 16);

    static constexpr int32_t no_sel_start = INT_MAX;
    static constexpr int32_t no_sel_end = INT_MIN;

    explicit edit(const edit_params& p);
    ~edit() override;

    void on_first_update(const frame_time& t) override;
    void on_resize(const rect& r) override;
    void on_focus_lost() override;
    void on_focus_gained() override;
    void on_mouse_button(int32_t button, uint8_t state) override;
    void on_mouse_move(dpoint local, dpoint in_window) override;
    void on_key(int32_t key, uint8_t pressed) override;
    void on_char(int32_t code) override;
    void draw(paint_context& pc) override;

    // Replaces the text without an undo step and without calling a delegate; the undo
    // history goes and the caret moves to the end.
    void set_text(text_ref t);

    // Caret, selection and view.
    bool has_selection() const override { return sel_start < sel_end; }
    void select_all();
    void clear_selection() override;
    // Moves one end of the selection: the end at `from` goes to `to`.
    void extend_selection(int32_t from, int32_t to);
    void show_caret();
    void scroll_to_caret(int32_t index = -1, int32_t pass = 0) override;
    rect caret_rect() override;
    // The character index nearest to x (the edit's own coordinates), -1 without a face.
    int32_t char_at_x(int32_t x);
    // The text, or as many "*" as it has characters in password mode.
    string display_text() const;
    // Lays out a text as drawing does; its width (0 without a face or room).
    double text_layout(text_ref t, edit_layout& out);
    int32_t char_count() const { return text.char_count(); }

    // Editing; each ends an open typing group first.
    void copy() override;
    void paste() override;
    void delete_selection();

    delegate<void()> on_change;
    delegate<void()> on_commit;
    delegate<void()> on_escape;
    delegate<void()> on_tab;
    string text;
    string focus_text;  // the text when the edit last gained the focus (Escape's base)
    int32_t caret = 0;
    int32_t drag_anchor = 0;
    int32_t sel_start = no_sel_start;
    int32_t sel_end = no_sel_end;
    uint8_t commit_on_focus_loss;
    uint8_t password;

    // Display texts longer than this many bytes are drawn from their first visible
    // character to their last (the rest is measured, not drawn); tests raise it to
    // compare with the whole text drawn.
    static int32_t long_text_bytes;

    // The undo actions' work on the edit.
    void changed_by_action();
    int32_t byte_of(int32_t char_index) const { return text.byte_offset_of_char(char_index); }

protected:
    double layout_caret_line(text_ref t, edit_layout& out) override { return text_layout(t, out); }
    void select_all_text() override { select_all(); }
    void delete_selected_text() override { delete_selection(); }
    void delete_forward() override;

private:
    void set_no_selection()
    {
        sel_start = no_sel_start;
        sel_end = no_sel_end;
    }
    void select_word_at_caret();
};

}  // namespace tessel
