/*
 * Tests the multi-line edit widget by opening it in a window and feeding it characters, keys,
 * mouse wheel and frames through the text fixture. The make helper fills multi_edit_params and
 * wires each edit's on_change to one shared counter, which tests reset before the steps they
 * measure. The lines_of helper flattens the whole buffer into one string, so each expectation
 * checks every line at once. The tests cover line splitting, the line limit, following the end,
 * caret keys, undo of joins and splits, pasting, read-only behaviour, sideways scrolling and
 * throttled repaints of appended lines.
 */
#include "framework/ui/multi_edit.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/window_backend.h"
#include "framework/ui/tests/edit_fixture.h"

using namespace tessel;

namespace {

class multi_edit_test : public ui_test::text_fixture {
protected:
    // Zero defaults mean an editable edit with no line limit, no kept empty last line and no
    // follow_end; every edit made here adds to the same changes counter.
    strong_ref<multi_edit> make(const char* text, uint32_t flags = 0, int32_t limit = 0, uint8_t keep_empty = 0,
                                uint8_t follow = 0)
    {
        multi_edit_params p;
        p.text = text;
        p.flags = flags;
        p.line_limit = limit;
        p.keep_empty_last_line = keep_empty;
        p.follow_end = follow;
        strong_ref<multi_edit> e = make_ref<multi_edit>(p);
        e->on_change = delegate<void()>([this] { ++changes; });
        return e;
    }
    // Lines are joined by '|' and a replaceable line gets a trailing '*'. A lone empty replaceable
    // line reads "*", and an empty last line that is not replaceable shows as a trailing '|'.
    static std::string lines_of(const multi_edit& e)
    {
        std::string out;
        for (int32_t i = 0; i < e.line_count(); ++i) {
            if (i)
                out += "|";
            out += e.lines[i].text.c_str();
            if (e.lines[i].replaceable)
                out += "*";
        }
        return out;
    }
    static std::string pos(text_pos p) { return std::to_string(p.col) + "," + std::to_string(p.line); }
    static styled_line line(const char* t, int32_t style = 0)
    {
        styled_line l;
        l.style = style;
        l.text = t;
        return l;
    }
    // Counts on_change calls across every edit built by make; tests set it to 0 before the part
    // they check.
    int changes = 0;
};

TEST_F(multi_edit_test, line_breaks_and_text)
{
    struct split_case {
        const char* text;
        const char* lines;
        const char* joined;
    };
    // "\r\n", "\r" and "\n" each end a line, and text() puts "\n" after every line. So "x\n" gives
    // the lines "x" and "" and the text "x\n\n", while "" gives one replaceable empty line and the
    // text "\n".
    for (split_case c : {split_case{"a\r\nb\rc\nd", "a|b|c|d", "a\nb\nc\nd\n"}, split_case{"one\ntwo", "one|two", "one\ntwo\n"},
                         split_case{"x\n", "x|", "x\n\n"}, split_case{"", "*", "\n"}, split_case{"\r\n\r\n", "||", "\n\n\n"}}) {
        strong_ref<multi_edit> e = make(c.text);
        EXPECT_EQ(lines_of(*e), c.lines) << c.text;
        EXPECT_STREQ(e->text().c_str(), c.joined) << c.text;
    }
}

TEST_F(multi_edit_test, appends_honour_the_limit_and_the_replaceable_input_line)
{
    strong_ref<multi_edit> e = make("", flag_read_only, 1024);
    for (int i = 0; i <= 1024; ++i)
        e->append_line(line(("line " + std::to_string(i)).c_str()));
    EXPECT_EQ(e->line_count(), 1024);
    EXPECT_STREQ(e->lines[0].text.c_str(), "line 1");
    EXPECT_EQ(pos(e->caret), "9,1023");

    // With keep_empty_last_line set, appended lines go in before a replaceable empty last line.
    // After an empty line is appended there are three lines and none is marked replaceable.
    strong_ref<multi_edit> k = make("", 0, 0, 1);
    k->append_line(line("L1"));
    EXPECT_EQ(lines_of(*k), "L1|*");
    k->append_line(line("L2"));
    EXPECT_EQ(lines_of(*k), "L1|L2|*");
    k->append_line(line(""));
    EXPECT_EQ(lines_of(*k), "L1|L2|");
    // A console at its limit keeps dropping its oldest line for a long time.
    strong_ref<multi_edit> c = make("", flag_read_only, 100);
    // Limit 100 and 5000 appends leave exactly lines "4900" to "4999".
    for (int i = 0; i < 5000; ++i)
        c->append_line(line(std::to_string(i).c_str()));
    EXPECT_EQ(c->line_count(), 100);
    EXPECT_STREQ(c->lines[0].text.c_str(), "4900");
    EXPECT_STREQ(c->lines[99].text.c_str(), "4999");
}

TEST_F(multi_edit_test, a_console_follows_the_end_only_while_it_is_visible)
{
    strong_ref<multi_edit> e = make("", flag_read_only);
    window* w = open_focused(e.get(), 200, 100);
    for (int i = 0; i < 50; ++i)
        e->append_line(line("x"));
    ASSERT_TRUE(e->scroll_bar);
    ASSERT_TRUE(e->scroll_bar->is_visible());
    // After 50 lines in a 100-pixel-high window, the scroll bar sits at the end, past 40.
    double bottom = e->scroll_bar->position();
    EXPECT_GT(bottom, 40);
    move(w, 50, 50);
    backend.mouse_wheel(w, 5);  // up, away from the end
    double up = e->scroll_bar->position();
    EXPECT_LT(up, bottom - 10);
    e->append_line(line("y"));
    // While scrolled away from the end, an append leaves the scroll position exactly where it was.
    EXPECT_EQ(e->scroll_bar->position(), up);
    // Jumping far past the end brings the view back to the bottom, so the next append follows it
    // and the last row shows the last line.
    e->scroll_bar->set_position(1e9);
    e->append_line(line("z"));
    EXPECT_GT(e->scroll_bar->position(), bottom);
    EXPECT_EQ(e->rows.last().line, e->line_count() - 1);

    // With follow_end set, an append scrolls to the end even after the view was moved to the top.
    strong_ref<multi_edit> f = make("", flag_read_only, 0, 0, 1);
    // Closes the first window and runs a frame before the second edit is opened.
    w->send_close();
    frame();
    open_focused(f.get(), 200, 100);
    for (int i = 0; i < 50; ++i)
        f->append_line(line("x"));
    f->scroll_bar->set_position(0);
    f->append_line(line("y"));
    EXPECT_GT(f->scroll_bar->position(), 40);
}

TEST_F(multi_edit_test, caret_keys_across_lines)
{
    // Line lengths are 10, 2 and 5, which the expected columns below follow from.
    strong_ref<multi_edit> e = make("first line\nab\nthird");
    open_focused(e.get(), 300, 100);
    e->caret = text_pos{0, 2};
    // Left from column 0 moves to the end of the line above, "2,1".
    key(key_left);
    EXPECT_EQ(pos(e->caret), "2,1");
    ctrl(key_end);
    key(key_right);
    EXPECT_EQ(pos(e->caret), "5,2");
    ctrl(key_home);
    key(key_up);
    EXPECT_EQ(pos(e->caret), "0,0");
    key(key_end);
    key(key_down);
    EXPECT_EQ(pos(e->caret), "2,1");
    key(key_right);
    EXPECT_EQ(pos(e->caret), "0,2");
    // Three shift+Left steps from "0,2" pass over the line break and both characters. The
    // selection covers all of "ab" plus its break, which is why the copy ends in "\n".
    key(key_left, modifier_shift, 3);
    EXPECT_EQ(pos(e->sel_start), "0,1");
    EXPECT_EQ(pos(e->sel_end), "0,2");
    ctrl('C');
    EXPECT_STREQ(backend.clipboard.c_str(), "ab\n");
    // Right with a selection collapses it to its end instead of moving past it.
    key(key_right);
    EXPECT_EQ(pos(e->caret), "0,2");
    EXPECT_FALSE(e->has_selection());
    ctrl('A');
    EXPECT_EQ(pos(e->caret), "5,2");
    ctrl(key_left);
    // With everything selected by ctrl+A, ctrl+Left lands at "0,0", not at the start of "third".
    EXPECT_EQ(pos(e->caret), "0,0");
}

TEST_F(multi_edit_test, joins_splits_and_their_undo)
{
    strong_ref<multi_edit> e = make("abc\ndef");
    open_focused(e.get(), 300, 100);
    e->lines[0].style = 3;
    e->caret = text_pos{0, 1};
    type({8});
    EXPECT_EQ(lines_of(*e), "abcdef");
    EXPECT_EQ(pos(e->caret), "3,0");
    ctrl('Z');
    EXPECT_EQ(lines_of(*e), "abc|def");
    // Undo restores the caret where the join happened, with no selection left behind.
    EXPECT_EQ(pos(e->caret), "0,1");
    EXPECT_FALSE(e->has_selection());
    key(key_up);
    key(key_right, 0, 1);
    // Enter (13) after "a" splits the line; the new line keeps style 3 and the caret starts it at
    // "0,1".
    type({13});
    EXPECT_EQ(lines_of(*e), "a|bc|def");
    EXPECT_EQ(e->lines[1].style, 3);
    EXPECT_EQ(pos(e->caret), "0,1");
    ctrl('Z');
    EXPECT_EQ(lines_of(*e), "abc|def");
    // Delete at a line's end joins the next line; a selection over lines comes back.
    key(key_end);
    key(key_delete);
    EXPECT_EQ(lines_of(*e), "abcdef");
    ctrl('Z');
    // From "3,0", three shift+Right steps select the line break plus "de", ending at "2,1".
    // Backspace then leaves "abcf", and undo brings the selection back as it was.
    key(key_right, modifier_shift, 3);
    type({8});
    EXPECT_EQ(lines_of(*e), "abcf");
    ctrl('Z');
    EXPECT_EQ(lines_of(*e), "abc|def");
    EXPECT_EQ(pos(e->sel_start), "3,0");
    EXPECT_EQ(pos(e->sel_end), "2,1");
}

TEST_F(multi_edit_test, typing_and_four_byte_characters)
{
    strong_ref<multi_edit> e = make("");
    open_focused(e.get(), 300, 100);
    changes = 0;
    // The characters take 1, 4, 1 and 2 bytes in UTF-8; on_change fires once for each character
    // typed.
    type({'h', 0x1F600, ' ', 0xE9});
    EXPECT_STREQ(e->lines[0].text.c_str(), "h\xF0\x9F\x98\x80 \xC3\xA9");
    EXPECT_EQ(changes, 4);
    // Two Lefts from column 4 land after the emoji, so Backspace removes all four of its bytes as
    // one character.
    key(key_left, 0, 2);
    type({8});
    EXPECT_STREQ(e->lines[0].text.c_str(), "h \xC3\xA9");
    ctrl('Z');
    EXPECT_STREQ(e->lines[0].text.c_str(), "h\xF0\x9F\x98\x80 \xC3\xA9");
    EXPECT_EQ(pos(e->caret), "2,0");
    // Three more undos take the line back to empty.
    ctrl('Z', 3);
    EXPECT_STREQ(e->lines[0].text.c_str(), "");
}

TEST_F(multi_edit_test, pasting_several_lines_and_undo_redo)
{
    strong_ref<multi_edit> e = make("abcd", 0);
    e->lines[0].style = 2;
    open_focused(e.get(), 300, 100);
    e->caret = text_pos{2, 0};
    // Pasting at column 2 of "abcd" splits the line around the clipboard's "\r\n". The caret ends
    // after "P2" at "2,1", and the new line takes style 2.
    backend.clipboard = "P1\r\nP2";
    changes = 0;
    ctrl('V');
    EXPECT_EQ(lines_of(*e), "abP1|P2cd");
    EXPECT_EQ(pos(e->caret), "2,1");
    EXPECT_EQ(e->lines[1].style, 2);
    // This paste raises no on_change call.
    EXPECT_EQ(changes, 0);
    ctrl('Z');
    EXPECT_EQ(lines_of(*e), "abcd");
    key(key_end);
    // Redo after moving the caret still reapplies the paste at its recorded place.
    ctrl('Y');
    EXPECT_EQ(lines_of(*e), "abP1|P2cd");
}

TEST_F(multi_edit_test, a_read_only_console_changes_nothing_but_selects_and_copies)
{
    strong_ref<multi_edit> e = make("one\ntwo", flag_read_only);
    open_focused(e.get(), 300, 100);
    backend.clipboard = "pasted";
    // Characters, Backspace, Enter, paste, shift+Insert, Delete, cut, undo and redo all leave the
    // lines as they were.
    type("xy\b\r");
    ctrl('V');
    key(key_insert, modifier_shift);
    key(key_delete);
    key(key_home, modifier_shift);
    ctrl('X');
    ctrl('Z');
    ctrl('Y');
    EXPECT_EQ(lines_of(*e), "one|two");
    // Shift+Home selected "two" from the caret, and ctrl+X copied it without removing it.
    EXPECT_STREQ(backend.clipboard.c_str(), "two");
    EXPECT_TRUE(e->has_selection());
    // Escape (27) clears the selection.
    type({27});
    EXPECT_FALSE(e->has_selection());
    EXPECT_EQ(changes, 0);
}

TEST_F(multi_edit_test, shift_wheel_scrolls_sideways_but_not_past_the_left_edge)
{
    strong_ref<multi_edit> e = make("text");
    window* w = open_focused(e.get(), 300, 100);
    e->scroll_x = -100;
    move(w, 50, 50);
    backend.key(key_shift, true);
    backend.mouse_wheel(w, 1);
    // One shift+wheel notch moves scroll_x by 30, from -100 to -70. Five more notches would pass 0
    // and stop there.
    EXPECT_EQ(e->scroll_x, -70);
    backend.mouse_wheel(w, 5);
    EXPECT_EQ(e->scroll_x, 0);
    // Releases shift so the key is not left held.
    backend.key(key_shift, false);
}

}  // namespace

TEST_F(multi_edit_test, an_edit_not_laid_out_has_no_text_area)
{
    strong_ref<multi_edit> e = make("a\nb");
    // Without a real rectangle the text area comes out inverted, with x0 past x1.
    const rect a = e->text_area(empty_rect);
    EXPECT_GT(a.x0, a.x1);
    const rect b = e->text_area(rect{0, 0, 100, 50});
    EXPECT_LT(b.x0, b.x1);
}

namespace {

// The window shows what a whole repaint of it would draw now.
bool shows_its_state(window* w)
{
    // Returns false if the window has no buffer with pixels or the full repaint fails. Otherwise
    // it needs equal sizes and every pixel of the shown buffer equal to a fresh repaint of the
    // whole window.
    image whole;
    if (!w->buffer || !w->buffer->has_pixels() || !w->repaint_whole_into(whole))
        return false;
    const image& shown = w->buffer->view;
    if (shown.width != whole.width || shown.height != whole.height)
        return false;
    for (int32_t y = 0; y < shown.height; ++y)
        for (int32_t x = 0; x < shown.width; ++x)
            if (shown.row(y)[x] != whole.row(y)[x])
                return false;
    return true;
}

TEST_F(multi_edit_test, appended_lines_repaint_at_most_every_interval_and_catch_up)
{
    // Pixel comparisons need the fonts, so the test is skipped without them.
    if (!load_fonts())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    // Editable, with a limit of 200 lines and an empty input line kept last, so typed text goes to
    // the bottom.
    strong_ref<multi_edit> e = make("", 0, 200, 1);
    window* w = open_focused(e.get(), 300, 200);
    frame();
    int n = 0;
    auto append = [&](int count) {
        for (int i = 0; i < count; ++i)
            e->append_line(line(("line " + std::to_string(n++)).c_str()));
    };
    // After a quiet spell lines show at the next frame, however many.
    append(20);
    frame();
    EXPECT_TRUE(shows_its_state(w));
    // Lines in every frame at 150 frames a second for 0.2 s, one or twenty a frame:
    // repainted about every 1/30 s, not 30 times.
    for (int per_frame : {1, 20}) {
        // Ten quiet frames before each run let the previous burst's interval pass.
        for (int f = 0; f < 10; ++f)
            frame();
        int repaints = 0;
        for (int f = 0; f < 30; ++f) {
            append(per_frame);
            frame();
            // A frame counts as a repaint when no appended line is left unpainted after it.
            repaints += e->appended_unpainted == 0;
        }
        // Thirty frames at 150 a second take 0.2 s; at one repaint per 1/30 s that is about 6, so
        // 5 to 8 are accepted for both rates.
        EXPECT_GE(repaints, 5) << per_frame;
        EXPECT_LE(repaints, 8) << per_frame;
    }
    // When it stops, the view shows the last lines within the interval.
    for (int f = 0; f < 6; ++f)
        frame();
    EXPECT_EQ(e->appended_unpainted, 0);
    EXPECT_TRUE(shows_its_state(w));
    // A key typed while appended lines wait repaints the whole view, not its line alone.
    frame();
    append(20);
    frame();
    append(20);
    frame();
    // Two bursts in back-to-back frames leave lines waiting for the interval.
    ASSERT_GT(e->appended_unpainted, 0);
    EXPECT_FALSE(shows_its_state(w)) << "the lines wait for the interval";
    type("k");
    frame();
    EXPECT_TRUE(shows_its_state(w));
    // The typed character lands in the empty last line kept for input.
    EXPECT_EQ(e->lines.last().text, string("k"));
}

}  // namespace
