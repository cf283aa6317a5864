/*
 * Shared editing code for single-line and multi-line text widgets: clipboard and undo keys, undo
 * grouping of typed characters, sideways scrolling that keeps the caret visible, finding the
 * character under the mouse and the word at the caret, and painting the field, its three text runs
 * and the caret. The derived widget supplies layout and selection through the pure virtuals these
 * methods call. State is shared through scroll_x, blink and typing_group_open. blink runs from 0
 * to 1 and the caret shows while it is at most 0.5, so setting it to 0 restarts the visible phase.
 * editing_key closes an open typing group before each clipboard, delete or undo step, so those
 * edits stay out of the typed characters' group.
 */
#include "framework/ui/text_field.h"

#include "framework/core/unicode.h"
#include "framework/core/utf8_iterator.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/font_face.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/theme.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/window.h"

namespace tessel {

namespace {

// Letters, digits and underscore make up words; every other character separates them in word_at.
bool is_word_char(int32_t c) { return c == '_' || unicode_is_letter(c) || unicode_is_number(c); }

}  // namespace

string take_char(string& t, int32_t index, int32_t& code_point)
{
    // index counts characters, so it is turned into a byte offset first; n is the byte length of
    // the character there.
    int32_t b = t.byte_offset_of_char(index), n = t.char_length_at(b);
    code_point = t.code_point_at(b);
    // The bytes are taken before erase so the caller gets back exactly the removed sequence.
    string removed = t.substr(b, n);
    t.erase(b, n);
    return removed;
}

void text_field::refresh()
{
    // Scrolling comes before the redraw so the caret is painted at its new position.
    scroll_to_caret();
    redraw();
}

void text_field::end_typing()
{
    blink = 0;
    if (has_mouse_capture())
        release_mouse();
    // end_group runs only for a group this widget opened.
    if (typing_group_open) {
        end_group();
        typing_group_open = 0;
    }
}

bool text_field::left_press(int32_t button, uint8_t state)
{
    // Only button 1 counts, and a disabled field ignores it entirely.
    if (button != 1 || has_flags(flag_disabled))
        return false;
    // State 0 is the release: it ends a drag by dropping the capture and is not reported as a
    // press.
    if (state == 0) {
        if (has_mouse_capture())
            release_mouse();
        return false;
    }
    return true;
}

void text_field::close_typing()
{
    blink = 0;
    release_mouse();
    if (typing_group_open) {
        end_group();
        typing_group_open = 0;
    }
}

// --- keys and typing --------------------------------------------------------------------------------

bool text_field::editing_key(int32_t key, bool ctrl, bool shift, bool read_only)
{
    // Each case checks its own modifiers; any unmatched combination falls through to return false.
    switch (key) {
    case 'A':
        if (ctrl)
            select_all_text();
        break;
    case 'C':
        if (ctrl && has_selection()) {
            // Copying changes no text but still ends typing, so the next typed character opens a
            // fresh group.
            end_typing();
            copy();
        }
        break;
    case 'X':
        if (ctrl && has_selection()) {
            end_typing();
            copy();
            // In a read-only field ctrl+X only copies.
            if (!read_only)
                delete_selected_text();
        }
        break;
    case 'V':
        if (ctrl && !read_only) {
            end_typing();
            paste();
        }
        break;
    case key_insert:
        if (shift && !read_only) {
            end_typing();
            paste();
        }
        break;
    case key_delete:
        if (read_only)
            break;
        end_typing();
        if (has_selection()) {
            // shift+Delete with a selection acts as a cut.
            if (shift)
                copy();
            delete_selected_text();
        } else {
            delete_forward();
        }
        break;
    case 'Z':
    case 'Y':
        if (ctrl && !read_only) {
            end_typing();
            // Z and Y share their checks, and undo picks which history call runs.
            bool undo = key == 'Z';
            if (undo ? history()->can_undo() : history()->can_redo()) {
                clear_selection();
                if (undo)
                    history()->undo();
                else
                    history()->redo();
                // Only a completed undo or redo returns true.
                return true;
            }
        }
        break;
    default:
        break;
    }
    return false;
}

bool text_field::take_clipboard(string& clip)
{
    // The clipboard is read first, so an empty one returns before typing ends or the selection is
    // removed.
    clip = get_clipboard_text();
    if (clip.is_empty())
        return false;
    end_typing();
    if (has_selection())
        delete_selected_text();
    clear_selection();
    return true;
}

bool text_field::typing_allowed() const
{
    int32_t mods = key_modifiers();
    // False only when control is held without alt; plain keys and ctrl+alt both pass.
    return !((mods & modifier_control) && !(mods & modifier_alt));
}

void text_field::begin_typing(const string& t, int32_t b, int32_t c)
{
    // The start of the line counts as a separator; otherwise the byte before b is tested with the
    // same at-or-below-32 rule as c. Typing 'a' after 'x' keeps the group, while typing a space
    // after 'x' closes it and opens a new one.
    bool previous_separator = b <= 0 || int8_t(t.byte_at(b - 1)) <= 32;
    bool separator = c <= 32;
    if (previous_separator != separator) {
        blink = 0;
        release_mouse();
        if (typing_group_open)
            end_group();
        begin_unnamed_group();
        typing_group_open = 1;
    } else if (!typing_group_open) {
        begin_unnamed_group();
        typing_group_open = 1;
    }
    blink = 0;
}

void text_field::word_at(const string& t, int32_t col, int32_t& start, int32_t& end)
{
    // Starting empty makes a text with no word characters yield (0, 0).
    start = end = 0;
    bool in_word = false;
    for (utf8_iterator it = t.utf8_begin(); !it.at_end(); it.advance()) {
        int32_t i = it.index;
        if (is_word_char(it.code_point)) {
            if (!in_word)
                start = i;
            end = i + 1;
            in_word = true;
        } else {
            // A separator past col ends the scan with the last recorded run. In "ab cd" with col
            // 1, the space at 2 stops the loop with [0, 2).
            if (i > col)
                break;
            in_word = false;
        }
    }
}

// --- caret and view ---------------------------------------------------------------------------------

void text_field::scroll_line_to(const string& shown, int32_t index, int32_t pass)
{
    edit_layout L;
    // W is the whole line's width, and L gives its origin and inner rectangle.
    double W = layout_caret_line(shown.view(), L);
    if (rect_is_empty(L.inner))
        return;
    int32_t n = shown.char_count();
    int32_t clipped = index < 0 ? 0 : index > n ? n : index;
    edit_layout P;
    // Laying out only the prefix up to the clipped character gives pw, the caret's offset from the
    // line start.
    double pw = layout_caret_line(text_ref::from_chars(shown.c_str(), shown.byte_offset_of_char(clipped)), P);
    int32_t x = round_px(scroll_x + L.x + pw);
    int32_t w = std::max(1, round_px(dpi_scale()));
    const rect& in = L.inner;
    if (x + w >= in.x1) {
        // Pass 0 does not scroll here. It retries with a target eight characters further right so
        // the following text shows: caret 20 of 30 retries with 28.
        if (pass == 0) {
            scroll_to_caret(std::min(index + 8, n), 1);
            return;
        }
        // Shifts left just far enough for the caret's right edge to sit one pixel inside in.x1;
        // scroll_x stays at or below 0.
        scroll_x = std::min(scroll_x + in.x1 - 1 - (x + w), 0);
        redraw();
    } else if (x < in.x0) {
        if (pass == 0) {
            scroll_to_caret(std::max(index - 8, 0), 1);
            return;
        }
        // Shifts right so the caret lands on in.x0, capped at 0 so the text never starts right of
        // its origin.
        scroll_x = std::min(scroll_x + in.x0 - x, 0);
        redraw();
    }
    // When the whole line fits the inner width, any scroll is dropped.
    if (scroll_x != 0 && in.x1 - in.x0 >= W) {
        scroll_x = 0;
        redraw();
    }
    // Pass 1 chains a final pass 2 with the default index -1; pass 2 starts no further call.
    if (pass == 1)
        scroll_to_caret(-1, 2);
}

rect text_field::caret_bar(const edit_layout& L, double w) const
{
    // p is one scaled pixel, at least 1. It sets both the bar's width and its inset from the top
    // and bottom.
    int32_t p = std::max(1, round_px(dpi_scale()));
    int32_t x = round_px(scroll_x + w + L.x);
    rect r{x, L.inner.y0 + p, x + p, L.inner.y1 - p};
    // A field too short for the inset yields empty_rect, which callers skip.
    if (r.x1 <= r.x0 || r.y1 <= r.y0)
        return empty_rect;
    return r;
}

int32_t text_field::char_nearest(const font_face& face, const string& t, const edit_layout& L, double start, double X)
{
    double pos = start, previous_mid = pos;
    int32_t best = 0, n = 0, kerning = L.options.previous_character;
    for (utf8_iterator it = t.utf8_begin(); !it.at_end(); it.advance()) {
        text_extent e;
        face.measure_text(e, text_ref::from_chars(it.current, it.length), L.options, kerning);
        // X between the previous middle and this middle is nearest this character's left edge.
        // With widths of 10 from start 0, X = 12 lies in [5, 15) and returns 1.
        double mid = pos + e.width * 0.5;
        if (X >= previous_mid && X < mid)
            return it.index;
        if (X >= pos)
            best = it.index;
        previous_mid = mid;
        pos += e.width;
        ++n;
    }
    // X left of start matches no interval and returns best, still 0; X past the last middle
    // returns n.
    if (n > 0 && X < previous_mid)
        return best;
    return n;
}

void text_field::invalidate_caret()
{
    if (!m_window)
        return;
    rect r = caret_rect();
    // Only the caret's rectangle is repainted.
    if (!rect_is_empty(r))
        m_window->invalidate(&r);
}

void text_field::update(const frame_time& t)
{
    bool was_shown = blink <= 0.5f;
    // blink grows by 0.75 per unit of delta and wraps at 1, so a cycle lasts about 1.33 units with
    // the caret shown in the first half.
    blink += float(t.delta * 0.75);
    if (blink >= 1)
        blink = 0;
    // Repaints only on a phase change, only with focus, and scrolls first so the caret rectangle
    // is current.
    if ((blink <= 0.5f) != was_shown && has_focus()) {
        scroll_to_caret();
        invalidate_caret();
    }
}

// --- painting -----------------------------------------------------------------------------------------

text_field::colours text_field::draw_field(paint_context& pc, uint32_t selection)
{
    theme* t = get_theme();
    bool disabled = has_flags(flag_disabled);
    bool active = (has_flags(flag_hovered) || has_focus()) && !disabled;
    float s = dpi_scale();
    uint32_t fill = t->edit;
    uint32_t border = active ? t->edit_over : t->shade(t->edit);
    // Text is black or white for contrast against the edit fill, and selected text likewise
    // against the selection colour.
    colours c{selection, theme::contrast_color(t->edit), theme::contrast_color(selection)};
    if (disabled) {
        fill = disabled_color(fill);
        c.selection = disabled_color(c.selection);
        border = disabled_color(border);
        c.text = disabled_color(c.text);
        c.selected = disabled_color(c.selected);
    }
    draw_style bg;
    bg.fill_colour = fill;
    bg.stroke_colour = border;
    // flag_no_border draws no stroke; otherwise the border is one scaled pixel wide.
    bg.stroke_width = has_flags(flag_no_border) ? 0.0f : s;
    pc.cv->draw_rect(pc.r, bg);
    return c;
}

void text_field::measure_runs(const font_face& face, const text_ref runs[3], const glyph_run_options& o,
                              int32_t previous, double widths[3])
{
    for (int k = 0; k < 3; ++k) {
        text_extent e;
        face.measure_text(e, runs[k], o, previous);
        widths[k] = e.width;
    }
}

void text_field::draw_runs(paint_context& pc, const font_face& face, const text_ref runs[3], const double widths[3],
                           double x, double y, glyph_run_options o, const colours& c)
{
    text_style style;
    double at = x;
    // Runs before and after the selection use the text colour; the middle run uses the selected
    // colour.
    uint32_t run_colours[3] = {c.text, c.selected, c.text};
    for (int k = 0; k < 3; ++k) {
        style.colour = run_colours[k];
        if (runs[k].length > 0)
            pc.cv->draw_text(face, runs[k], point2{at, y}, o, style);
        // The next run kerns against this one's last character.
        for (utf8_iterator it = utf8_iterator::begin(runs[k].text, runs[k].length); !it.at_end(); it.advance())
            o.previous_character = it.code_point;
        at += widths[k];
    }
}

void text_field::draw_caret(paint_context& pc)
{
    // Hidden in the second half of the blink cycle or without focus.
    if (blink > 0.5f || !has_focus())
        return;
    rect c = caret_rect();
    if (rect_is_empty(c))
        return;
    draw_style cs;
    cs.fill_colour = 0xff000000u;
    cs.xor_mode = 1;
    pc.cv->draw_rect(c, cs);
}

}  // namespace tessel
