// The message box in a modal window over a main window on the null backend: kinds,
// captions and codes, line splitting, the edit field, building once, closing.
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/message_box.h"
#include "framework/ui/tests/widget_set_fixture.h"
#include "framework/ui/widget_paint.h"

#include <string>
#include <vector>

using namespace tessel;

namespace {

// Opens an 800 × 600 main window before each test so that every message box has a parent window.
class message_box_test : public ui_test::controls_fixture {
protected:
    void SetUp() override
    {
        // The widget is released once open returns; the fixture is expected to hold the window.
        main = open(make_ref<widget>().get(), 800, 600);
        ASSERT_NE(main, nullptr);
    }

    // Clicks the middle of a widget of the box's window.
    void click_widget(widget* w)
    {
        // The centre is taken in window coordinates, and a frame follows because clicks on buttons
        // are handled in it.
        rect r = w->rect_to_window(w->local_rect());
        click(w->get_window(), (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        frame();
    }

    window* main = nullptr;
};

TEST_F(message_box_test, kinds_show_their_buttons_and_report_their_codes)
{
    struct kind_case {
        int32_t kind;
        std::vector<std::string> captions;
        std::vector<int32_t> codes;
    };
    const kind_case cases[] = {
        {messagebox_kind_ok, {"Ok"}, {1}},
        {messagebox_kind_ok_cancel, {"Ok", "Cancel"}, {1, 2}},
        {messagebox_kind_yes_no, {"Yes", "No"}, {3, 4}},
        {messagebox_kind_yes_no_cancel, {"Yes", "No", "Cancel"}, {3, 4, 2}},
        {7, {}, {}},
    };
    for (const kind_case& c : cases) {
        // The loop opens a new box for each button, and runs once even for a kind with no buttons.
        for (size_t press = 0; press < c.captions.size() || press == 0; ++press) {
            messagebox* box = open_messagebox(main, "Question", 450, 250, string("Really?"), c.kind, false);
            ASSERT_NE(box, nullptr);
            window* w = box->get_window();
            ASSERT_EQ(box->buttons.count, int32_t(c.captions.size())) << "kind " << c.kind;
            for (int32_t i = 0; i < box->buttons.count; ++i) {
                EXPECT_STREQ(box->buttons.data[i]->caption.c_str(), c.captions[size_t(i)].c_str());
                if (i > 0) {  // left to right
                    EXPECT_LT(box->buttons.data[i - 1]->rect_to_window(box->buttons.data[i - 1]->local_rect()).x1,
                              box->buttons.data[i]->rect_to_window(box->buttons.data[i]->local_rect()).x0);
                }
            }
            // With no button to press, the box can only be closed through its window.
            if (c.captions.empty()) {
                w->send_close();
                frame();
                break;
            }
            std::vector<int32_t> got;
            box->on_result = delegate<void(int32_t)>([&got](int32_t code) { got.push_back(code); });
            click_widget(box->buttons.data[press]);
            EXPECT_EQ(got, std::vector<int32_t>{c.codes[press]}) << "kind " << c.kind << " button " << press;
            // The window must be gone, with no native handle, right after the result is reported.
            EXPECT_EQ(w->native_handle(), nullptr) << "the window closes";
            frame();
        }
    }
}

TEST_F(message_box_test, lines_split_at_cr_and_lf_first_on_top)
{
    struct split_case {
        const char* text;
        std::vector<std::string> lines;
    };
    const split_case cases[] = {
        {"first\nsecond", {"first", "second"}},
        {"first\r\nsecond", {"first", "", "second"}},
        {"one line", {"one line"}},
    };
    for (const split_case& c : cases) {
        messagebox* box = open_messagebox(main, "Notice", 450, 250, string(c.text), messagebox_kind_ok, false);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->lines.count, int32_t(c.lines.size())) << c.text;
        for (int32_t i = 0; i < box->lines.count; ++i) {
            EXPECT_STREQ(box->lines.data[i]->text.c_str(), c.lines[size_t(i)].c_str());
            EXPECT_TRUE(box->lines.data[i]->has_flags(flag_text_center_x));
            // Since y grows upwards, a lower line has a smaller y1 than the previous line's y0.
            if (i > 0) {  // y grows upwards: each line lies below the one before
                EXPECT_LT(box->lines.data[i]->rect_to_window(box->lines.data[i]->local_rect()).y1,
                          box->lines.data[i - 1]->rect_to_window(box->lines.data[i - 1]->local_rect()).y0);
            }
        }
        box->get_window()->send_close();
        frame();
    }
}

TEST_F(message_box_test, edit_field_sits_under_the_text_and_is_read_from_the_handler)
{
    messagebox* box = open_messagebox(main, "Create new folder:", 500, 240, string("Create new folder:"),
                                      messagebox_kind_ok_cancel, true);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->edit_field, nullptr);
    rect e = box->edit_field->rect_to_window(box->edit_field->local_rect());
    label* bottom = box->lines.data[box->lines.count - 1];
    rect last = bottom->rect_to_window(bottom->local_rect());
    // A 10-pixel gap plus the column's spacing on both sides of it.
    EXPECT_EQ(last.y0 - e.y1, 10 + 2 * 4);
    // The edit field takes the focus on opening, so typed characters go to it straight away.
    EXPECT_TRUE(box->edit_field->has_focus());
    backend.character('n');
    backend.character('e');
    backend.character('w');
    std::string seen;
    // The handler reads the edit field's text, which must still be there when the result is
    // reported.
    box->on_result = delegate<void(int32_t)>([&seen, box](int32_t code) {
        seen = std::to_string(code) + " " + box->edit_field->text.c_str();
    });
    click_widget(box->buttons.data[0]);
    // Ok reports code 1, and the field holds the three typed characters.
    EXPECT_EQ(seen, "1 new");
}

// The text without its blanks and line ends: what wrapping must keep.
std::string printed(const std::string& text)
{
    // Blanks, CR and LF are dropped so that wrapped and original text compare equal however lines
    // were broken.
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r')
            out += c;
    return out;
}

TEST_F(message_box_test, long_lines_wrap_whole_at_the_line_height_and_the_window_grows_for_them)
{
    if (!load_fonts())
        GTEST_SKIP() << "the Noto fonts are missing";
    // One very long word with no blanks, which must be broken between characters.
    const std::string path = "/home/someone/chess/engines/a-folder-with-a-rather-long-name/"
                             "another-folder-below-it/the-engine-program-itself";
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "word" + std::to_string(i) + " ";
    struct wrap_case {
        const char* what;
        int32_t width, height;
        std::string text;
        bool grows;  // the window is taller than asked
        bool cut;    // more than the box shows: the last line ends in "…"
    };
    const wrap_case cases[] = {
        {"fits as it is", 450, 250, "Really abort and close tournament?", false, false},
        {"one long line", 450, 250, "Some tournaments are still running and will be saved as they are. Really quit?",
         false, false},
        {"a word wider than the box", 400, 200, "Engine failed to start:\ncannot find the program " + path, true,
         false},
        {"more lines than asked for", 400, 200,
         "Engine failed to start:\nthe program ended with exit code 1 before \"uciok\" and said nothing at all "
         "about why it did so, which leaves the reader to guess what went wrong with it this time",
         true, false},
        {"past the line limit", 450, 250, many, true, true},
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.what);
        messagebox* box = open_messagebox(main, "Notice", c.width, c.height, string(c.text.c_str()),
                                          messagebox_kind_ok, false);
        ASSERT_NE(box, nullptr);
        window* w = box->get_window();
        frame();
        // The width is always kept as asked; only the height may grow.
        EXPECT_EQ(w->width(), c.width);
        if (c.grows)
            EXPECT_GT(w->height(), c.height);
        else
            EXPECT_EQ(w->height(), c.height);
        const rect inside = box->rect_to_window(box->local_rect());
        const rect button = box->buttons.data[0]->rect_to_window(box->buttons.data[0]->local_rect());
        std::string shown;
        for (int32_t i = 0; i < box->lines.count; ++i) {
            label* l = box->lines.data[i];
            SCOPED_TRACE(l->text.c_str());
            rect r = l->rect_to_window(l->local_rect());
            // Every line the same height, whole, inside the box and above the buttons.
            EXPECT_EQ(l->height(), 20);
            EXPECT_TRUE(l->shows_whole_text());
            EXPECT_LE(text_width(l->text_font(), l->text.view(), l->height() - 2), double(l->width()));
            EXPECT_GE(r.x0, inside.x0);
            EXPECT_LE(r.x1, inside.x1);
            // Lines lie above the buttons because y grows upwards.
            EXPECT_GT(r.y0, button.y1);
            EXPECT_LE(r.y1, inside.y1);
            shown += std::string(l->text.c_str()) + "\n";
        }
        if (c.cut) {
            // Text past messagebox_max_lines is cut; the last three bytes are the ellipsis named
            // in the case's comment.
            EXPECT_EQ(box->lines.count, messagebox_max_lines);
            const std::string last = box->lines.data[box->lines.count - 1]->text.c_str();
            EXPECT_EQ(last.substr(last.size() - 3), "\xE2\x80\xA6");
        } else {
            // Broken at blanks, a path between characters: nothing lost.
            EXPECT_EQ(printed(shown), printed(c.text));
        }
        w->send_close();
        frame();
    }
}

TEST_F(message_box_test, a_wider_box_wraps_its_text_again)
{
    if (!load_fonts())
        GTEST_SKIP() << "the Noto fonts are missing";
    messagebox* box = open_messagebox(main, "Notice", 300, 400,
                                      string("a text of some length that needs a few lines in a narrow box"),
                                      messagebox_kind_ok, false);
    ASSERT_NE(box, nullptr);
    const int32_t narrow = box->lines.count;
    EXPECT_GT(narrow, 1);
    // Resizing and arranging again must wrap the text anew, giving fewer lines when the box is
    // wider.
    box->set_size(780, 400);
    box->arrange();
    EXPECT_LT(box->lines.count, narrow);
    for (label* l : box->lines)
        EXPECT_TRUE(l->shows_whole_text()) << l->text.c_str();
    box->get_window()->send_close();
    frame();
}

TEST_F(message_box_test, builds_once_and_closing_the_window_reports_nothing)
{
    messagebox* box = open_messagebox(main, "Notice", 450, 250, string("text"), messagebox_kind_yes_no, false);
    ASSERT_NE(box, nullptr);
    int32_t children = box->child_count();
    widget* root = box->root;
    // Calling build and arrange again must not add children, replace the root or add buttons.
    box->build();
    box->arrange();
    EXPECT_EQ(box->child_count(), children);
    EXPECT_EQ(box->root, root);
    EXPECT_EQ(box->buttons.count, 2);
    int calls = 0;
    box->on_result = delegate<void(int32_t)>([&calls](int32_t) { ++calls; });
    // Closing through the window, even with two frames after it, must not call on_result.
    box->get_window()->send_close();
    frame();
    frame();
    EXPECT_EQ(calls, 0);
}

}  // namespace
