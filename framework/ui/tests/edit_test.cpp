/*
 * Tests the single-line edit widget by driving it with typed characters, keys with modifiers, Ctrl
 * shortcuts, clicks and frames through the text fixture. Each test builds its edit with make,
 * which hooks on_change, on_commit, on_escape and on_tab to append a tag to events, so one string
 * comparison checks both which callbacks fired and their order. sel turns the selection into one
 * comparable string. The cases cover undo grouping, characters above the basic plane counted as
 * one character, caret and selection keys, clipboard and password rules, commits on Enter, Tab and
 * focus loss, scrolling measured in pixels, and painting a long text from its first visible
 * character against painting it whole.
 */
#include "framework/graphics/image.h"
#include "framework/ui/edit.h"
#include "framework/ui/layout.h"
#include "framework/ui/widget_paint.h"
#include "framework/ui/tests/edit_fixture.h"

using namespace tessel;

namespace {

class edit_test : public ui_test::text_fixture {
protected:
    // commit_on_loss defaults to 1, so focus loss commits unless a test passes 0; each callback
    // appends its name and a ';', giving strings such as "change;escape;".
    strong_ref<edit> make(const char* text = "", uint8_t password = 0, uint32_t flags = 0, uint8_t commit_on_loss = 1)
    {
        edit_params p;
        p.text = text;
        p.password = password;
        p.flags = flags;
        p.commit_on_focus_loss = commit_on_loss;
        strong_ref<edit> e = make_ref<edit>(p);
        e->on_change = delegate<void()>([this] { events += "change;"; });
        e->on_commit = delegate<void()>([this] { events += "commit;"; });
        e->on_escape = delegate<void()>([this] { events += "escape;"; });
        e->on_tab = delegate<void()>([this] { events += "tab;"; });
        return e;
    }
    // "-" means no selection; otherwise "start,end" in character indices, e.g. "1,6".
    static std::string sel(const edit& e)
    {
        if (!e.has_selection())
            return "-";
        return std::to_string(e.sel_start) + "," + std::to_string(e.sel_end);
    }
    // Callback log; tests clear it right before the step whose callbacks they check.
    std::string events;
};

TEST_F(edit_test, typing_groups_a_word_and_the_blanks_after_it)
{
    // typed is the text entered, steps the number of Ctrl+Z presses that empties it again; for
    // example "ab cd" takes three and " x" takes two.
    struct typing_case {
        const char* typed;
        int steps;
    };
    // A byte of a multi-byte character counts as a separator before the next character.
    for (typing_case c : {typing_case{"ab cd", 3}, typing_case{"ab  cd  ", 4}, typing_case{"\xC3\xA9" "a", 2},
                          typing_case{"a\xF0\x9F\x98\x80", 1}, typing_case{" x", 2}}) {
        strong_ref<edit> e = make();
        open_focused(e.get());
        type(std::string(c.typed));
        EXPECT_STREQ(e->text.c_str(), c.typed);
        int undone = 0;
        // The cap of 10 stops the loop if undo never empties the text.
        while (!e->text.is_empty() && undone < 10) {
            ctrl('Z');
            ++undone;
        }
        EXPECT_EQ(undone, c.steps) << c.typed;
        EXPECT_EQ(e->caret, 0);
        // Ten redos are more than any case needs, so surplus redos must do nothing; afterwards the
        // caret counts characters, not bytes.
        ctrl('Y', 10);
        EXPECT_STREQ(e->text.c_str(), c.typed);
        EXPECT_EQ(e->caret, e->text.char_count());
    }
}

TEST_F(edit_test, a_character_above_the_basic_plane_is_one_character_for_every_edit)
{
    strong_ref<edit> e = make();
    open_focused(e.get());
    // 0x1F600 is typed as one code point: the caret is 3 although the text holds six bytes.
    type({'a', 0x1F600, 'b'});
    EXPECT_STREQ(e->text.c_str(), "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(e->caret, 3);
    key(key_left);
    // Character 8 is Backspace: it removes the whole four-byte sequence before the caret, leaving
    // the caret at 1.
    type({8});
    EXPECT_STREQ(e->text.c_str(), "ab");
    EXPECT_EQ(e->caret, 1);
    // Undo puts the character back with the caret after it, at 2.
    ctrl('Z');
    EXPECT_STREQ(e->text.c_str(), "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(e->caret, 2);
    key(key_left);
    // From caret 2, Left gives 1 and Delete removes the whole sequence after it.
    key(key_delete);
    EXPECT_STREQ(e->text.c_str(), "ab");
    ctrl('Z');
    EXPECT_STREQ(e->text.c_str(), "a\xF0\x9F\x98\x80" "b");
    // Lone surrogates never reach the text.
    e->on_char(0xD83D);
    e->on_char(0xDE00);
    EXPECT_STREQ(e->text.c_str(), "a\xF0\x9F\x98\x80" "b");
}

TEST_F(edit_test, deleting_a_selection_and_undoing_it_restores_text_caret_and_selection)
{
    strong_ref<edit> e = make("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80!");
    open_focused(e.get());
    key(key_home);
    key(key_right);
    // Home then Right puts the caret at 1; five Shift+Right select the five characters up to index
    // 6, two of them multi-byte.
    key(key_right, modifier_shift, 5);
    EXPECT_EQ(sel(*e), "1,6");
    events.clear();
    // Backspace with a selection removes only the selection and fires one change.
    type({8});
    EXPECT_STREQ(e->text.c_str(), "G\xF0\x9F\x98\x80!");
    EXPECT_EQ(e->caret, 1);
    EXPECT_EQ(sel(*e), "-");
    EXPECT_EQ(events, "change;");
    ctrl('Z');
    EXPECT_STREQ(e->text.c_str(), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80!");
    // Undo restores the caret at the selection's end and the selection itself.
    EXPECT_EQ(e->caret, 6);
    EXPECT_EQ(sel(*e), "1,6");
    // Typing over a selection is two steps: the deletion and the word.
    type("X");
    EXPECT_STREQ(e->text.c_str(), "GX\xF0\x9F\x98\x80!");
    ctrl('Z');
    ctrl('Z');
    EXPECT_EQ(sel(*e), "1,6");
}

TEST_F(edit_test, caret_keys_move_select_and_collapse)
{
    strong_ref<edit> e = make("abcdef");
    open_focused(e.get());
    // On focus the caret sits at the end of the selection.
    EXPECT_EQ(sel(*e), "0,6");  // focus selects all
    // Left with a selection collapses it to its start rather than moving one character.
    key(key_left);
    EXPECT_EQ(e->caret, 0);
    EXPECT_EQ(sel(*e), "-");
    key(key_right, 0, 2);
    key(key_right, modifier_shift, 2);
    EXPECT_EQ(sel(*e), "2,4");
    EXPECT_EQ(e->caret, 4);
    key(key_left, modifier_shift);
    EXPECT_EQ(sel(*e), "2,3");
    key(key_right);
    EXPECT_EQ(e->caret, 3);  // the selection's end
    // From caret 3, two Shift+Left give the selection 1,3; Right then collapses it to 3, its end.
    key(key_left, modifier_shift, 2);
    key(key_right);
    EXPECT_EQ(e->caret, 3);
    key(key_home, modifier_shift);
    EXPECT_EQ(sel(*e), "0,3");
    key(key_end);
    EXPECT_EQ(e->caret, 6);
    EXPECT_EQ(sel(*e), "-");
    // "abcdef" is one word, so Ctrl+Left from 6 goes straight to 0.
    ctrl(key_left);
    EXPECT_EQ(e->caret, 0);
    // Read-only and disabled edits take no key at all.
    e->add_flags(flag_read_only);
    key(key_end);
    EXPECT_EQ(e->caret, 0);
}

TEST_F(edit_test, deletions_that_have_nothing_to_delete_do_nothing)
{
    strong_ref<edit> e = make("abc");
    open_focused(e.get());
    key(key_end);
    // At the end Delete has nothing after the caret, and Ctrl+X has no selection to cut.
    key(key_delete);
    ctrl('X');
    EXPECT_STREQ(e->text.c_str(), "abc");
    key(key_home, modifier_shift);
    key(key_home);
    key(key_end, modifier_shift);
    key(key_home);
    EXPECT_EQ(e->caret, 0);
    // Backspace at caret 0 does nothing, even with a selection.
    key(key_end, modifier_shift);
    key(key_left, modifier_shift, 3);
    // Caret and selection are set on the fields directly, so the caret sits at the selection's
    // start.
    e->caret = 0;
    e->sel_start = 0;
    e->sel_end = 2;
    type({8});
    EXPECT_STREQ(e->text.c_str(), "abc");
    // The refused Backspace leaves no undo step behind.
    EXPECT_FALSE(e->history()->can_undo());
}

TEST_F(edit_test, escape_enter_tab_and_focus_loss)
{
    strong_ref<edit> e = make("start");
    strong_ref<edit> other = make("other");
    // A second edit in the same layout gives focus somewhere to go.
    layout_params lp;
    strong_ref<layout> root = layout::horizontal(lp);
    root->add(e.get(), size_weight(1));
    root->add(other.get(), size_weight(1));
    open_focused(root.get(), 300, 20);
    e->set_focus();
    // Focus selected "start", so "new" replaces it.
    type("new");
    events.clear();
    // Escape (27) restores the text held at focus time, fires change then escape, empties the undo
    // history and selects everything again.
    type({27});
    EXPECT_STREQ(e->text.c_str(), "start");
    EXPECT_EQ(events, "change;escape;");
    EXPECT_FALSE(e->history()->can_undo());
    EXPECT_EQ(sel(*e), "0,5");
    events.clear();
    // Enter (13) commits even without a change.
    type({13});
    EXPECT_EQ(events, "commit;");
    // Tab (9) commits first, then calls on_tab.
    type({9});
    EXPECT_EQ(events, "commit;tab;");
    events.clear();
    other->set_focus();
    EXPECT_EQ(events, "");  // nothing changed since the focus came
    e->set_focus();
    type("x");
    events.clear();
    // After a change, focus loss commits once, stores the text in focus_text and drops the
    // selection.
    other->set_focus();
    EXPECT_EQ(events, "commit;");
    EXPECT_STREQ(e->focus_text.c_str(), "x");
    EXPECT_EQ(sel(*e), "-");
}

TEST_F(edit_test, clipboard_keys_paste_unchanged_and_undo_as_one_step)
{
    strong_ref<edit> e = make("ab");
    open_focused(e.get());
    // The clipboard holds CR LF and a character above the basic plane; paste inserts these bytes
    // unaltered.
    backend.clipboard = "one\r\ntwo \xF0\x9F\x98\x80";
    key(key_end);
    ctrl('V');
    EXPECT_STREQ(e->text.c_str(), "abone\r\ntwo \xF0\x9F\x98\x80");
    // 2 characters before plus 10 pasted: "one" 3, CR LF 2, "two " 4 and 0x1F600 1.
    EXPECT_EQ(e->caret, 12);
    // Undo removes the whole paste in one step; redo brings back the caret at 12.
    ctrl('Z');
    EXPECT_STREQ(e->text.c_str(), "ab");
    ctrl('Y');
    EXPECT_EQ(e->caret, 12);
    ctrl('A');
    ctrl('C');
    EXPECT_STREQ(backend.clipboard.c_str(), "abone\r\ntwo \xF0\x9F\x98\x80");
    key(key_end);
    key(key_left, modifier_shift, 3);
    // The last three characters, "o", the blank and 0x1F600, go to the clipboard.
    ctrl('X');
    EXPECT_STREQ(e->text.c_str(), "abone\r\ntw");
    EXPECT_STREQ(backend.clipboard.c_str(), "o \xF0\x9F\x98\x80");
    backend.clipboard = "Z";
    // Shift+Insert pastes like Ctrl+V.
    key(key_insert, modifier_shift);
    EXPECT_STREQ(e->text.c_str(), "abone\r\ntwZ");
}

TEST_F(edit_test, password_mode_hides_and_refuses_the_clipboard)
{
    strong_ref<edit> e = make("se cr", 1);
    open_focused(e.get());
    // One star for each of the five characters, the blank included.
    EXPECT_STREQ(e->display_text().c_str(), "*****");
    backend.clipboard = "kept";
    // Copy leaves the clipboard as it was.
    ctrl('C');
    EXPECT_STREQ(backend.clipboard.c_str(), "kept");
    ctrl('V');
    EXPECT_STREQ(e->text.c_str(), "se cr");
    key(key_end);
    // From 5, Ctrl+Left stops at 4, not at 3 where "cr" begins.
    ctrl(key_left);
    EXPECT_EQ(e->caret, 4);
}

TEST_F(edit_test, read_only_edits_refuse_typing_and_paste)
{
    strong_ref<edit> e = make("fixed", 0, flag_read_only);
    open_focused(e.get());
    backend.clipboard = "x";
    // The text holds a Backspace character as well as letters.
    type("ab\b");
    ctrl('V');
    key(key_delete);
    EXPECT_STREQ(e->text.c_str(), "fixed");
    // No change fires, since nothing was edited.
    EXPECT_EQ(events, "");
}

TEST_F(edit_test, characters_with_ctrl_are_ignored_but_altgr_types)
{
    strong_ref<edit> e = make();
    open_focused(e.get());
    // With Ctrl alone held, 'q' is dropped; with Ctrl and Alt both held, '@' is typed.
    backend.key(key_control, true);
    type("q");
    backend.key(key_alt, true);
    type("@");
    backend.key(key_alt, false);
    backend.key(key_control, false);
    EXPECT_STREQ(e->text.c_str(), "@");
}

TEST_F(edit_test, clicks_select_and_the_view_scrolls_with_eight_characters_of_context)
{
    // The pixel positions below depend on the font metrics.
    if (!load_fonts())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    strong_ref<edit> e = make("word1 word2");
    window* w = open(e.get(), 200, 20);
    backend.activate(w);
    frame();
    // The first click both focuses and selects everything, with the caret at the end, 11.
    click(w, 30, 10);
    EXPECT_TRUE(e->has_focus());
    EXPECT_EQ(sel(*e), "0,11");  // the first click selects all
    EXPECT_EQ(e->caret, 11);
    // A second click collapses the selection at the pointer.
    click(w, 5, 10);
    EXPECT_EQ(sel(*e), "-");
    EXPECT_EQ(e->caret, 0);
    // A drag selects from the press to the pointer.
    move(w, 5, 10);
    press(w);
    // x 190 lies past the end of the text, so the drag covers all 11 characters.
    move(w, 190, 10);
    release(w);
    EXPECT_EQ(sel(*e), "0,11");
    // A double click selects the word under the caret.
    move(w, 10, 10);
    press(w);
    release(w);
    // Passing 2 makes this press a double click.
    press(w, 2);
    release(w);
    EXPECT_EQ(sel(*e), "0,5");

    // Sixty letters, wider than the 200-pixel window.
    std::string long_text;
    for (int i = 0; i < 60; ++i)
        long_text += char('a' + i % 26);
    e->set_text(text_ref::from_chars(long_text.c_str(), int32_t(long_text.size())));
    // set_text scrolls the view left, to a negative scroll_x, so the caret stays inside the
    // window.
    EXPECT_LT(e->scroll_x, 0);
    rect c = e->caret_rect();
    EXPECT_LT(c.x1, 200);
    key(key_home);
    EXPECT_EQ(e->scroll_x, 0);
    // Moving right past the edge shows eight more characters beyond the caret.
    int32_t moved = 0;
    while (e->scroll_x == 0 && moved < 60) {
        key(key_right);
        ++moved;
    }
    ASSERT_LT(moved, 60);
    // The count runs from the caret to the character under the right edge, less round_px(4.0); the
    // range 6 to 9 allows for font metrics around the eight characters.
    int32_t beyond = e->char_at_x(199 - round_px(4.0)) - e->caret;
    EXPECT_GE(beyond, 6);
    EXPECT_LE(beyond, 9);
    e->set_text(text_ref::literal("short"));
    EXPECT_EQ(e->scroll_x, 0);
    // Password text measures as stars.
    e->password = 1;
    e->set_text(text_ref::literal("iiiii"));
    edit_layout L;
    // Narrow letters must not make a password narrower than its stars.
    EXPECT_DOUBLE_EQ(e->text_layout(e->display_text().view(), L), e->text_layout(text_ref::literal("*****"), L));
    press(w, 2);
    release(w);
    EXPECT_EQ(sel(*e), "-");  // no word selection in password mode
}

}  // namespace

namespace {

TEST_F(edit_test, a_long_text_drawn_from_its_first_visible_character_looks_as_drawn_whole)
{
    if (!load_fonts())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    std::string t;
    for (int i = 0; i < 150; ++i)
        t += "w" + std::to_string(i) + (i % 7 ? " " : " \xC3\xA9\xE2\x9C\x93 ");
    strong_ref<edit> e = make(t.c_str());
    window* w = open_focused(e.get(), 300, 20);
    for (int middle : {0, 1}) {
        key(key_end);
        // The first pass keeps the caret 3 from the end, the second moves it 300 characters back
        // into the middle.
        key(key_left, 0, middle ? 300 : 3);
        // Twelve characters are selected so the selection is painted too.
        key(key_left, modifier_shift, 12);
        frame();
        // Raising edit::long_text_bytes to INT32_MAX makes the text count as short, so the second
        // image has it drawn whole; the saved value is restored so later tests keep the normal
        // limit.
        int32_t saved = edit::long_text_bytes;
        image parts, whole;
        ASSERT_TRUE(w->repaint_whole_into(parts));
        edit::long_text_bytes = INT32_MAX;
        ASSERT_TRUE(w->repaint_whole_into(whole));
        edit::long_text_bytes = saved;
        ASSERT_EQ(parts.width, whole.width);
        ASSERT_EQ(parts.height, whole.height);
        int differing = 0;
        // Pixels are compared one by one, each image indexed through its own stride.
        for (int32_t y = 0; y < parts.height; ++y)
            for (int32_t x = 0; x < parts.width; ++x)
                differing += parts.pixels[y * parts.stride + x] != whole.pixels[y * whole.stride + x];
        EXPECT_EQ(differing, 0) << middle;
    }
}

}  // namespace
