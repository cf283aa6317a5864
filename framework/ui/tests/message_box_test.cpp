// The message box in a modal window over a main window on the null backend: kinds,
// captions and codes, line splitting, the edit field, building once, closing.
#include "framework/ui/button.h"
#include "framework/ui/edit.h"
#include "framework/ui/label.h"
#include "framework/ui/message_box.h"
#include "framework/ui/tests/widget_set_fixture.h"

#include <string>
#include <vector>

using namespace tessel;

namespace {

class message_box_test : public ui_test::controls_fixture {
protected:
    void SetUp() override
    {
        main = open(make_ref<widget>().get(), 800, 600);
        ASSERT_NE(main, nullptr);
    }

    // Clicks the middle of a widget of the box's window.
    void click_widget(widget* w)
    {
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
        for (size_t press = 0; press < c.captions.size() || press == 0; ++press) {
            messagebox* box = open_messagebox(main, "Question", 450, 250, string("Really?"), c.kind, false);
            ASSERT_NE(box, nullptr);
            window* w = box->get_window();
            ASSERT_EQ(box->buttons.count, int32_t(c.captions.size())) << "kind " << c.kind;
            for (int32_t i = 0; i < box->buttons.count; ++i) {
                EXPECT_STREQ(box->buttons.data[i]->caption.c_str(), c.captions[size_t(i)].c_str());
                if (i > 0)  // left to right
                    EXPECT_LT(box->buttons.data[i - 1]->rect_to_window(box->buttons.data[i - 1]->local_rect()).x1,
                              box->buttons.data[i]->rect_to_window(box->buttons.data[i]->local_rect()).x0);
            }
            if (c.captions.empty()) {
                w->send_close();
                frame();
                break;
            }
            std::vector<int32_t> got;
            box->on_result = delegate<void(int32_t)>([&got](int32_t code) { got.push_back(code); });
            click_widget(box->buttons.data[press]);
            EXPECT_EQ(got, std::vector<int32_t>{c.codes[press]}) << "kind " << c.kind << " button " << press;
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
            if (i > 0)  // y grows upwards: each line lies below the one before
                EXPECT_LT(box->lines.data[i]->rect_to_window(box->lines.data[i]->local_rect()).y1,
                          box->lines.data[i - 1]->rect_to_window(box->lines.data[i - 1]->local_rect()).y0);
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
    EXPECT_TRUE(box->edit_field->has_focus());
    backend.character('n');
    backend.character('e');
    backend.character('w');
    std::string seen;
    box->on_result = delegate<void(int32_t)>([&seen, box](int32_t code) {
        seen = std::to_string(code) + " " + box->edit_field->text.c_str();
    });
    click_widget(box->buttons.data[0]);
    EXPECT_EQ(seen, "1 new");
}

TEST_F(message_box_test, builds_once_and_closing_the_window_reports_nothing)
{
    messagebox* box = open_messagebox(main, "Notice", 450, 250, string("text"), messagebox_kind_yes_no, false);
    ASSERT_NE(box, nullptr);
    int32_t children = box->child_count();
    widget* root = box->root;
    box->build();
    box->arrange();
    EXPECT_EQ(box->child_count(), children);
    EXPECT_EQ(box->root, root);
    EXPECT_EQ(box->buttons.count, 2);
    int calls = 0;
    box->on_result = delegate<void(int32_t)>([&calls](int32_t) { ++calls; });
    box->get_window()->send_close();
    frame();
    frame();
    EXPECT_EQ(calls, 0);
}

}  // namespace
