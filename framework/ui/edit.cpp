/*
 * A single-line text field: a string, a caret counted in characters and a selection from sel_start
 * to sel_end, drawn shifted by scroll_x inside an inset of the widget's rectangle. Every change to
 * the text goes through one of four undo actions performed on the edit's own undo stack. Each
 * action sets the caret and calls changed_by_action, which scrolls to the caret, redraws and calls
 * on_change. Typed characters go through begin_typing without a group of their own, while other
 * edits each form an unnamed group. In password mode one star per character is displayed and
 * measured, copy and paste do nothing, and Ctrl-arrows and double presses ignore word boundaries.
 */
#include "framework/ui/edit.h"

#include "framework/core/utf8_iterator.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/font_face.h"
#include "framework/ui/font.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"
#include "framework/ui/word_boundary.h"

namespace tessel {

namespace {

// The undo stack the actions run on is the edit itself, so the static cast gives back that edit.
edit& edit_of(undo_stack& s) { return static_cast<edit&>(s); }

// A typed character: caret before typing, the code point, its byte offset once applied.
class edit_insert_char final : public undo_action {
public:
    edit_insert_char(int32_t pos, int32_t cp) : position(pos), code_point(cp) {}
    // The byte offset is stored so that revert can erase exactly this character; char_length_at
    // then gives its UTF-8 length, for example 3 bytes for a three-byte character.
    void apply(undo_stack& s) override
    {
        edit& e = edit_of(s);
        e.caret = position;
        byte_offset = e.byte_of(position);
        e.text.insert_char(byte_offset, code_point);
        e.caret = position + 1;
        e.changed_by_action();
    }
    void revert(undo_stack& s) override
    {
        edit& e = edit_of(s);
        e.text.erase(byte_offset, e.text.char_length_at(byte_offset));
        e.caret = position;
        e.changed_by_action();
    }
    int32_t position;
    int32_t code_point;
    int32_t byte_offset = -1;
};

// A pasted text.
class edit_insert_text final : public undo_action {
public:
    edit_insert_text(int32_t pos, const string& t) : position(pos), text(t) {}
    void apply(undo_stack& s) override
    {
        edit& e = edit_of(s);
        e.caret = position;
        byte_offset = e.byte_of(position);
        e.text.insert(byte_offset, text);
        e.caret = position + text.char_count();
        e.changed_by_action();
    }
    void revert(undo_stack& s) override
    {
        edit& e = edit_of(s);
        // text.length() is the pasted text's byte length, so revert removes the bytes apply
        // inserted and puts the caret back where the paste began.
        e.text.erase(byte_offset, text.length());
        e.caret = position;
        e.changed_by_action();
    }
    int32_t position;
    string text;
    int32_t byte_offset = -1;
};

// Backspace (forward 0) or Delete (forward 1) of one character. The removed bytes are
// kept as they were, so undo gives back a four-byte character, or a broken sequence,
// unchanged.
class edit_delete_char final : public undo_action {
public:
    edit_delete_char(int32_t pos, uint8_t fwd) : position(pos), forward(fwd) {}
    // Example: caret 5 with Backspace gives i = 4, removes character 4 and leaves the caret at 4.
    // With Delete, i = 5, the character at 5 goes and the caret stays at 5.
    void apply(undo_stack& s) override
    {
        edit& e = edit_of(s);
        int32_t i = forward ? position : position - 1;
        e.caret = position;
        removed = take_char(e.text, i, code_point);
        e.caret = i;
        e.changed_by_action();
    }
    void revert(undo_stack& s) override
    {
        edit& e = edit_of(s);
        int32_t i = forward ? position : position - 1;
        // After the removal, character index i is where the removed bytes began, so they go back
        // there unchanged.
        e.text.insert(e.byte_of(i), removed);
        e.caret = position;
        e.changed_by_action();
    }
    int32_t position;
    int32_t code_point = -1;
    uint8_t forward;
    string removed;
};

// Byte offsets are computed once when the action is built. revert restores the text, the caret and
// the selection as they were before the deletion.
class edit_delete_selection final : public undo_action {
public:
    edit_delete_selection(int32_t s0, int32_t s1, int32_t c, int32_t b0, int32_t b1)
        : sel_start(s0), sel_end(s1), caret(c), start_byte(b0), end_byte(b1)
    {
    }
    void apply(undo_stack& s) override
    {
        edit& e = edit_of(s);
        removed = e.text.substr(start_byte, end_byte - start_byte);
        e.text.erase(start_byte, end_byte - start_byte);
        e.caret = sel_start;
        e.changed_by_action();
    }
    void revert(undo_stack& s) override
    {
        edit& e = edit_of(s);
        e.text.insert(start_byte, removed);
        e.caret = caret;
        e.sel_start = sel_start;
        e.sel_end = sel_end;
        e.changed_by_action();
    }
    int32_t sel_start, sel_end, caret, start_byte, end_byte;
    string removed;
};

}  // namespace

// The caret starts after the last character.
edit::edit(const edit_params& p)
    : text(p.text), commit_on_focus_loss(p.commit_on_focus_loss), password(p.password)
{
    flags |= p.flags | flag_opaque;
    m_rect = p.r;
    cursor = cursor_ibeam;
    caret = text.char_count();
}

edit::~edit() = default;

// Shared by every edit: texts longer than this many bytes are drawn from their first to their last
// visible character only.
int32_t edit::long_text_bytes = 256;

void edit::changed_by_action()
{
    scroll_to_caret();
    redraw();
    on_change();
}

// --- layout --------------------------------------------------------------------------------------

double edit::text_layout(text_ref t, edit_layout& out)
{
    // Returns t's advance width and fills out with the inner rectangle and the text origin. The
    // inset is round_px of 4 scaled pixels across and 1 scaled pixel down, so 8 and 2 at scale 2.
    // With no font face, or an inset that leaves nothing, the result is 0 and inner is empty. When
    // fit_text fails, the result is 0 and the origin is inner's top-left.
    rect R = rect_to_window(local_rect());
    float s = dpi_scale();
    font* f = get_font(0);
    out.inner = empty_rect;
    if (!f || !f->face)
        return 0;
    int32_t sx = round_px(4.0 * s), sy = round_px(s);
    rect inner{R.x0 + sx, R.y0 + sy, R.x1 - sx, R.y1 - sy};
    if (inner.x0 > inner.x1 || inner.y0 > inner.y1)
        return 0;
    out.inner = inner;
    fitted_text ft;
    if (!fit_text(ft, f, t, inner, 0.0f, 1.0f)) {
        out.options = f->settings;
        out.x = inner.x0;
        out.y = inner.y0;
        return 0;
    }
    out.x = ft.x;
    out.y = ft.y;
    out.options = ft.options;
    return ft.width;
}

string edit::display_text() const
{
    if (!password)
        return text;
    string stars;
    for (int32_t i = text.char_count(); i > 0; --i)
        stars.append_chars("*", 1);
    return stars;
}

rect edit::caret_rect()
{
    string shown = display_text();
    // The displayed text is measured up to the caret, so in password mode the bar follows the
    // stars.
    int32_t b = shown.byte_offset_of_char(caret);
    edit_layout L;
    double w = text_layout(text_ref::from_chars(shown.c_str(), b), L);
    if (rect_is_empty(L.inner) || L.inner.x1 <= L.inner.x0)
        return empty_rect;
    return caret_bar(L, w);
}

void edit::scroll_to_caret(int32_t index, int32_t pass)
{
    // Only pass 1 uses the given index; every other pass scrolls to the caret.
    if (pass != 1)
        index = caret;
    scroll_line_to(display_text(), index, pass);
}

int32_t edit::char_at_x(int32_t x)
{
    font* f = get_font(0);
    if (!f || !f->face)
        return -1;
    // x is local; adding the window origin puts it in window coordinates, as the layout is.
    double X = x + window_origin().x;
    string shown = display_text();
    edit_layout L;
    text_layout(shown.view(), L);
    return char_nearest(*f->face, shown, L, scroll_x + L.x, X);
}

// --- selection ------------------------------------------------------------------------------------

void edit::select_all()
{
    int32_t n = text.char_count();
    sel_start = 0;
    sel_end = n;
    // With an empty text there is nothing to select, so the selection is dropped and the caret
    // goes to 0.
    if (n == 0) {
        set_no_selection();
        caret = 0;
    } else {
        caret = n;
    }
    scroll_to_caret();
    redraw();
}

void edit::clear_selection()
{
    set_no_selection();
    redraw();
}

void edit::extend_selection(int32_t from, int32_t to)
{
    if (!move_selection_end(sel_start, sel_end, has_selection(), from, to))
        set_no_selection();
    redraw();
}

void edit::show_caret()
{
    scroll_to_caret();
    invalidate_caret();
}

// --- editing ----------------------------------------------------------------------------------------

void edit::set_text(text_ref t)
{
    // The undo history is cleared, so undo cannot step back into the previous text. The caret ends
    // after the last character.
    blink = 0;
    release_mouse();
    end_typing();
    set_no_selection();
    redraw();
    scroll_x = 0;
    history()->clear();
    text = string::from_text_ref(t);
    caret = text.char_count();
    scroll_to_caret();
    redraw();
    blink = 0;
}

void edit::delete_selection()
{
    // end_typing runs first so the deletion is not merged into an open typing run.
    end_typing();
    int32_t n = text.char_count();
    // Example: for a text of 3 characters and a selection of 1..7, s0 = 1 and s1 = 3.
    int32_t s0 = std::max(0, std::min(sel_start, n)), s1 = std::max(s0, std::min(sel_end, n));
    begin_unnamed_group();
    perform(new edit_delete_selection(s0, s1, caret, byte_of(s0), byte_of(s1)));
    end_group();
    set_no_selection();
    refresh();
}

void edit::copy()
{
    if (password)
        return;
    // With no selection, an empty string is set on the clipboard.
    string part;
    if (has_selection()) {
        int32_t b0 = byte_of(sel_start), b1 = byte_of(sel_end);
        part = text.substr(b0, b1 - b0);
    }
    set_clipboard_text(part);
}

void edit::paste()
{
    if (has_flags(flag_read_only) || password)
        return;
    string clip;
    if (!take_clipboard(clip))
        return;
    begin_unnamed_group();
    perform(new edit_insert_text(caret, clip));
    end_group();
    refresh();
}

void edit::delete_forward()
{
    // At the end of the text there is nothing to delete.
    if (caret >= text.char_count())
        return;
    begin_unnamed_group();
    perform(new edit_delete_char(caret, 1));
    end_group();
    refresh();
}

// --- keys and characters ----------------------------------------------------------------------------

void edit::on_key(int32_t key, uint8_t pressed)
{
    if (!pressed || has_flags(flag_read_only | flag_disabled))
        return;
    int32_t mods = key_modifiers();
    bool ctrl = (mods & modifier_control) != 0, shift = (mods & modifier_shift) != 0;
    int32_t n = text.char_count();
    // The caret before the key is the fixed end when Shift extends the selection.
    int32_t old = caret;
    enum { none, step, jump } kind = none;
    switch (key) {
    case key_left:
        end_typing();
        caret = ctrl && !password ? find_word_boundary(text, caret, -1) : std::max(caret - 1, 0);
        kind = step;
        break;
    case key_right:
        end_typing();
        caret = ctrl && !password ? find_word_boundary(text, caret, +1) : std::min(caret + 1, n);
        kind = step;
        break;
    case key_home:
        end_typing();
        caret = 0;
        kind = jump;
        break;
    case key_end:
        end_typing();
        caret = n;
        kind = jump;
        break;
    default:
        // Every other key, clipboard shortcuts among them, goes to editing_key.
        editing_key(key, ctrl, shift, false);
        break;
    }
    if (kind == none)
        return;
    caret = std::max(0, std::min(caret, n));
    if (shift) {
        extend_selection(old, caret);
    } else {
        // Without Shift, an arrow step collapses a selection to one of its ends. Example: with
        // selection 2..6 and caret 6, Left computes 5, which is below old, so the caret becomes 2.
        // Right at the end of the text leaves caret equal to old and equal to sel_end, so the
        // caret stays at sel_end.
        if (kind == step && has_selection()) {
            bool to_start = caret < old || (caret == old && caret != sel_end);
            caret = to_start ? sel_start : sel_end;
        }
        set_no_selection();
    }
    redraw();
    scroll_to_caret();
}

void edit::on_char(int32_t c)
{
    if (has_flags(flag_read_only) || !typing_allowed())
        return;
    // Code points from 32 up are text; lower values are control keys.
    if (c >= 32) {
        if (!storable_code_point(c))
            return;
        // A selection is deleted first, as its own undo group, and the character is then inserted
        // at the caret that deletion left.
        if (has_selection())
            delete_selection();
        begin_typing(text, byte_of(caret), c);
        perform(new edit_insert_char(caret, c));
        refresh();
        return;
    }
    end_typing();
    switch (c) {
    case key_backspace:
        if (caret <= 0)
            return;
        if (has_selection()) {
            delete_selection();
            return;
        }
        begin_unnamed_group();
        perform(new edit_delete_char(caret, 0));
        end_group();
        refresh();
        break;
    case key_enter:
        select_all();
        on_commit();
        break;
    case key_escape:
        // Restores the text held when focus was gained and drops the undo history, then selects
        // all of it.
        history()->clear();
        text = focus_text;
        select_all();
        on_change();
        on_escape();
        break;
    case key_tab:
        on_tab();
        break;
    default:
        break;
    }
}

// --- mouse and focus ----------------------------------------------------------------------------------

void edit::select_word_at_caret()
{
    // When a word is found, the caret sits at its start for a pass-2 scroll and then moves to its
    // end, where it stays.
    close_typing();
    word_at(text, caret, sel_start, sel_end);
    if (sel_start < sel_end) {
        caret = sel_start;
        scroll_to_caret(-1, 2);
        caret = sel_end;
    }
    scroll_to_caret();
    redraw();
}

void edit::on_mouse_button(int32_t button, uint8_t state)
{
    if (!left_press(button, state))
        return;
    // In a focused field, a press places the caret and anchors a drag there. In an unfocused
    // field, the press only takes focus, whose handler selects all. drag_anchor of -1 then keeps
    // mouse moves from replacing that selection.
    if (has_focus()) {
        int32_t i = char_at_x(round_px(mouse_position().x));
        if (i >= 0) {
            caret = i;
            set_no_selection();
            redraw();
            refresh();
        }
        if (!has_mouse_capture()) {
            capture_mouse();
            drag_anchor = caret;
        }
    } else {
        set_focus();
        drag_anchor = -1;
        capture_mouse();
    }
    if (state == 2 && !password)
        select_word_at_caret();
}

void edit::on_mouse_move(dpoint local, dpoint)
{
    if (!has_mouse_capture() || drag_anchor < 0)
        return;
    int32_t i = char_at_x(round_px(local.x));
    if (i < 0)
        return;
    caret = i;
    // Example: with the anchor at 3 and the pointer over character 7, the selection is 3..7 and
    // the caret 7; back over character 1, it is 1..3.
    sel_start = std::min(i, drag_anchor);
    sel_end = std::max(i, drag_anchor);
    scroll_to_caret();
    redraw();
}

void edit::on_focus_gained()
{
    // The text at focus time is what Escape restores and what a focus loss compares against.
    focus_text = text;
    select_all();
    blink = 0;
}

void edit::on_focus_lost()
{
    if (commit_on_focus_loss && text.not_equals(focus_text)) {
        on_commit();
        // focus_text is updated after the commit, so a later focus loss with no edits does not
        // commit again.
        focus_text = text;
    }
    set_no_selection();
    redraw();
}

// --- frame ----------------------------------------------------------------------------------------------

void edit::on_first_update(const frame_time&) { scroll_to_caret(); }

void edit::on_resize(const rect&)
{
    // scroll_x is reset, then recomputed for the new width from the caret.
    scroll_x = 0;
    scroll_to_caret();
    redraw();
}

void edit::draw(paint_context& pc)
{
    colours c = draw_field(pc, get_theme()->edit_sel);
    font* f = get_font(0);
    if (!f || !f->face)
        return;
    string shown = display_text();
    edit_layout L;
    text_layout(shown.view(), L);
    if (rect_is_empty(L.inner) || L.inner.x1 <= L.inner.x0 || L.inner.y1 <= L.inner.y0)
        return;
    rect saved = pc.cv->get_clip();
    pc.cv->narrow_clip(L.inner);
    double x = scroll_x + L.x;
    // A long text is drawn from its first to its last visible character only: the
    // characters before them are measured (in one walk, kerning carried) but not drawn.
    glyph_run_options o = L.options;
    int32_t first_byte = 0, end_byte = shown.length();
    if (end_byte > long_text_bytes) {
        double pos = x;
        int32_t kerning = o.previous_character;
        for (utf8_iterator it = shown.utf8_begin(); !it.at_end(); it.advance()) {
            // Measuring stops at the first character that starts right of the inner rectangle;
            // that character and all after it are not drawn.
            if (pos > L.inner.x1) {
                end_byte = it.byte_offset;
                break;
            }
            text_extent e;
            f->face->measure_text(e, text_ref::from_chars(it.current, it.length), L.options, kerning);
            // A character ending left of the visible area moves the drawing start past it. Its
            // code point becomes the previous character, so kerning with the first drawn character
            // is kept.
            if (pos + e.width < L.inner.x0) {
                first_byte = it.byte_offset + it.length;
                x = pos + e.width;
                o.previous_character = it.code_point;
            }
            pos += e.width;
        }
        if (end_byte < first_byte)
            end_byte = first_byte;
    }
    const char* vis = shown.c_str() + first_byte;
    int32_t n = end_byte - first_byte;
    if (!has_selection()) {
        text_style style;
        style.colour = c.text;
        if (n > 0)
            pc.cv->draw_text(*f->face, text_ref::from_chars(vis, n), point2{x, L.y}, o, style);
    } else {
        // Selection offsets are made relative to the drawn part and clamped into it, so a
        // selection partly scrolled away still splits the drawn bytes into three valid runs:
        // before, selected and after.
        int32_t b0 = std::min(std::max(shown.byte_offset_of_char(sel_start) - first_byte, 0), n);
        int32_t b1 = std::min(std::max(shown.byte_offset_of_char(sel_end) - first_byte, 0), n);
        text_ref runs[3] = {text_ref::from_chars(vis, b0), text_ref::from_chars(vis + b0, b1 - b0),
                            text_ref::from_chars(vis + b1, n - b1)};
        double widths[3];
        measure_runs(*f->face, runs, L.options, o.previous_character, widths);
        // The selection fill is inset vertically by one scaled pixel, and by at least one pixel.
        int32_t P = std::max(1, round_px(dpi_scale()));
        rect sr{round_px(x + widths[0]), L.inner.y0 + P, round_px(x + widths[0] + widths[1]), L.inner.y1 - P};
        if (sr.x1 > sr.x0 && sr.y1 > sr.y0) {
            draw_style ss;
            ss.fill_colour = c.selection;
            pc.cv->draw_rect(sr, ss);
        }
        draw_runs(pc, *f->face, runs, widths, x, L.y, o, c);
    }
    draw_caret(pc);
    // The clip saved before narrowing is restored, so the caret and the text stay limited to the
    // inner rectangle only while this widget draws.
    pc.cv->set_clip(saved);
}

}  // namespace tessel
