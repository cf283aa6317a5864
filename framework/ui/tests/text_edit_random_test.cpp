// Random key and character sequences on both text widgets with multi-byte and
// four-byte characters: after every step the text is valid UTF-8 with the caret and
// selection inside it, and an undo followed by a redo gives the same text back.
#include "framework/core/utf8_iterator.h"
#include "framework/ui/edit.h"
#include "framework/ui/multi_edit.h"
#include "framework/ui/tests/edit_fixture.h"

#include <random>

using namespace tessel;

namespace {

class text_edit_random : public ui_test::text_fixture {
protected:
    // Treats the text as invalid when the iterator yields '?' at a byte that is not itself '?'.
    static bool valid_utf8(const string& s)
    {
        for (utf8_iterator it = s.utf8_begin(); !it.at_end(); it.advance())
            if (it.code_point == '?' && s.byte_at(it.byte_offset) != '?')
                return false;
        return true;
    }
    // One random user action: a character, a control character, a caret key (with
    // shift or ctrl sometimes), a clipboard shortcut or undo/redo.
    void random_action(std::mt19937& rng)
    {
        // One-, two-, three- and four-byte characters, up to the highest code point 0x10FFFF.
        static const int32_t chars[] = {'a', 'Z', ' ', '.', 0xE9, 0x2713, 0x1F600, 0x10FFFF, '_', '7'};
        static const int32_t controls[] = {8, 13, 27, 9};
        static const int32_t keys[] = {key_left, key_right, key_up, key_down, key_home, key_end, key_delete, key_page_up};
        static const int32_t shortcuts[] = {'A', 'C', 'X', 'V', 'Z', 'Y'};
        // Cases 0 and 1 type a character, so characters come twice as often. Case 2 types
        // Backspace, Enter, Escape or Tab. Case 3 sends a caret key with shift one time in three,
        // and case 4 with ctrl or shift. The rest send a ctrl shortcut.
        switch (rng() % 6) {
        case 0:
        case 1: type({chars[rng() % 10]}); break;
        case 2: type({controls[rng() % 4]}); break;
        case 3: key(keys[rng() % 8], int32_t(rng() % 3 == 0 ? modifier_shift : 0)); break;
        case 4: key(keys[rng() % 8], int32_t(rng() % 2 ? modifier_control : modifier_shift)); break;
        default: ctrl(shortcuts[rng() % 6]); break;
        }
    }
};

TEST_F(text_edit_random, single_line_edit)
{
    edit_params p;
    p.text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x98\x80!";
    strong_ref<edit> e = make_ref<edit>(p);
    open_focused(e.get());
    backend.clipboard = "\xF0\x9F\x98\x80x\r\n\xC3\xA9";
    // A fixed seed makes every run the same, so a failing step number can be replayed.
    std::mt19937 rng(7);
    for (int step = 0; step < 3000; ++step) {
        random_action(rng);
        int32_t n = e->text.char_count();
        ASSERT_TRUE(valid_utf8(e->text)) << step;
        ASSERT_GE(e->caret, 0);
        ASSERT_LE(e->caret, n) << step;
        if (e->has_selection()) {
            ASSERT_TRUE(e->sel_start >= 0 && e->sel_end <= n) << step;
        }
        // The undo and redo round trip is checked only when undo is possible and no typing group
        // is open.
        if (e->history()->can_undo() && !e->typing_group_open) {
            string before = e->text;
            ctrl('Z');
            ctrl('Y');
            ASSERT_STREQ(e->text.c_str(), before.c_str()) << step;
        }
    }
}

TEST_F(text_edit_random, multi_line_edit)
{
    multi_edit_params p;
    p.text = "Gr\xC3\xBC\xC3\x9F" "e\r\n\xE2\x9C\x93 \xF0\x9F\x98\x80!\n\nlast";
    strong_ref<multi_edit> m = make_ref<multi_edit>(p);
    open_focused(m.get(), 300, 60);
    backend.clipboard = "\xF0\x9F\x98\x80x\r\n\xC3\xA9\rz";
    std::mt19937 rng(11);
    for (int step = 0; step < 3000; ++step) {
        random_action(rng);
        ASSERT_GE(m->line_count(), 1);
        for (int32_t i = 0; i < m->line_count(); ++i)
            ASSERT_TRUE(valid_utf8(m->lines[i].text)) << step;
        ASSERT_TRUE(m->caret.line >= 0 && m->caret.line < m->line_count()) << step;
        // The caret column may equal the line length, meaning after the last character.
        ASSERT_TRUE(m->caret.col >= 0 && m->caret.col <= m->line_length(m->caret.line)) << step;
        if (m->has_selection()) {
            ASSERT_LT(m->sel_end.line, m->line_count()) << step;
            ASSERT_LE(m->sel_end.col, m->line_length(m->sel_end.line)) << step;
        }
        if (m->history()->can_undo() && !m->typing_group_open) {
            string before = m->text();
            ctrl('Z');
            ctrl('Y');
            ASSERT_STREQ(m->text().c_str(), before.c_str()) << step;
        }
        // Every 500th step appends a line with a four-byte character, so appends mix with editing.
        if (step % 500 == 499)
            m->append_line(styled_line{2, 0, string("appended \xF0\x9F\x98\x80")});
    }
}

}  // namespace
