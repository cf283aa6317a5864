/*
 * Tests of the combo box drop-down and of splitter dragging, driven by synthetic input on the
 * controls fixture's windows. make_combo builds a combo box with a given number of rows and popup
 * width, and appends each on_change value to changes, so a test can check both the selected row
 * and the order of notifications. Each test opens the widget with open, acts through clicks, keys
 * and backend mouse events, and runs frame between steps where the drop-down opens or closes.
 */
#include "framework/ui/combobox.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/layout.h"
#include "framework/ui/listbox.h"
#include "framework/ui/splitter.h"
#include "framework/ui/tests/widget_set_fixture.h"

using namespace tessel;

namespace {

class combobox_test : public ui_test::controls_fixture {
protected:
    // Rows are named "row 0", "row 1" and so on; the handler captures this, so a combo made here
    // must not outlive the fixture.
    strong_ref<combobox> make_combo(int rows, int32_t popup_width = 0)
    {
        combobox_params p;
        p.popup_width = popup_width;
        strong_ref<combobox> c = make_ref<combobox>(p);
        for (int i = 0; i < rows; ++i) {
            listbox_row r;
            r.text = string(("row " + std::to_string(i)).c_str());
            c->list->add_row(r);
        }
        c->on_change = delegate<void(int32_t)>([this](int32_t r) { changes.push_back(r); });
        return c;
    }
    std::vector<int32_t> changes;
};

struct size_case {
    int rows;
    float scale;
    int32_t popup_width;
    int32_t width;
    int32_t height;
};

TEST_F(combobox_test, drop_down_sizes)
{
    // With 3 rows the drop-down is 55 high, and with 20 rows it stops at 145, so the height is
    // capped. With no rows it is 1 high. A popup width of 0 gives the field's 150, while 300 at
    // scale 1.5 gives 450, and 3 rows of 27 plus 2 give 83.
    for (size_case c : {size_case{3, 1, 0, 150, 55}, size_case{20, 1, 0, 150, 145}, size_case{0, 1, 0, 150, 1},
                        size_case{3, 1.5f, 300, 450, 3 * 27 + 2}}) {
        app.set_ui_scale(c.scale);
        strong_ref<combobox> cb = make_combo(c.rows, c.popup_width);
        open(cb.get(), 150, 20);
        int32_t x, y, w, h;
        cb->popup_geometry(x, y, w, h);
        EXPECT_EQ(w, c.width) << c.rows;
        EXPECT_EQ(h, c.height) << c.rows;
    }
}

TEST_F(combobox_test, escape_restores_the_row_selected_at_opening_and_a_row_click_chooses)
{
    strong_ref<combobox> cb = make_combo(5);
    window* w = open(cb.get(), 150, 20);
    // select_silent fires no on_change, so changes starts empty and row 1 is what Escape returns
    // to.
    cb->list->select_silent(1);
    click(w, 50, 10);
    ASSERT_TRUE(cb->is_open());
    window* popup = cb->popup.get();
    EXPECT_TRUE(cb->list->has_focus());
    backend.key(key_down, true);
    backend.key(key_down, false);
    EXPECT_EQ(cb->list->selected_row(), 2);
    backend.key(key_escape, true);
    EXPECT_EQ(cb->list->selected_row(), 1);
    // Both the arrow move and the restore on Escape are reported, in that order.
    EXPECT_EQ(changes, (std::vector<int32_t>{2, 1}));
    EXPECT_FALSE(cb->is_open());
    EXPECT_STREQ(cb->text.c_str(), "row 1");
    frame();
    (void)popup;
    // A row click chooses it and closes.
    click(w, 50, 10);
    ASSERT_TRUE(cb->is_open());
    popup = cb->popup.get();
    frame();
    // With rows 18 px high, y = 18*3+5 = 59 falls in row 3.
    backend.mouse_move(popup, 20, 18 * 3 + 5);
    backend.mouse_button(popup, 1, 1);
    backend.mouse_button(popup, 1, 0);
    EXPECT_EQ(cb->list->selected_row(), 3);
    EXPECT_EQ(changes.back(), 3);
    EXPECT_FALSE(cb->is_open());
    frame();
    // A second press on the field closes an open drop-down.
    click(w, 50, 10);
    EXPECT_TRUE(cb->is_open());
    frame();
    backend.mouse_move(w, 50, 10);
    // The drop-down closes on the press, before the release.
    backend.mouse_button(w, 1, 1);
    EXPECT_FALSE(cb->is_open());
    backend.mouse_button(w, 1, 0);
    frame();
}

TEST_F(combobox_test, a_resize_closes_the_drop_down)
{
    strong_ref<combobox> cb = make_combo(3);
    layout_params p;
    strong_ref<layout> root = layout::horizontal(p);
    root->add(cb.get(), size_weight(1));
    window* w = open(root.get(), 150, 20);
    click(w, 50, 10);
    ASSERT_TRUE(cb->is_open());
    backend.resize(w, 200, 20);
    frame();
    EXPECT_FALSE(cb->is_open());
}

TEST_F(combobox_test, splitter_drags_move_the_weights_with_a_floor)
{
    layout_params p;
    strong_ref<layout> root = layout::horizontal(p);
    strong_ref<widget> a = make_ref<widget>(), b = make_ref<widget>();
    strong_ref<splitter> s = make_ref<splitter>();
    root->add(a.get(), size_weight(3));
    root->add(s.get(), size_px(4));
    root->add(b.get(), size_weight(1));
    // 4 px go to the splitter and the other 400 are shared 3:1, so a gets 300 and the splitter
    // starts at x 300.
    window* w = open(root.get(), 404, 50);
    EXPECT_EQ(a->width(), 300);
    EXPECT_EQ(s->cursor, cursor_size_we);
    move(w, 301, 25);
    press(w);
    // A 30 px drag is 30/400 of the shared width, which moves 0.3 of the total weight 4: the
    // weights go from 3 and 1 to 3.3 and 0.7.
    move(w, 331, 25);
    EXPECT_NEAR(root->specs.data[0].value, 3.3, 1e-5);
    EXPECT_NEAR(root->specs.data[2].value, 0.7, 1e-5);
    // A drag far past the end would push b's weight below zero; it stops at the floor 0.001.
    move(w, 2000, 25);
    EXPECT_FLOAT_EQ(root->specs.data[2].value, 0.001f);
    release(w);
    EXPECT_EQ(s->dragging, 0);
    b->set_visible(false);
    EXPECT_FALSE(s->is_visible());
    // In a vertical layout the splitter shows the north-south cursor.
    strong_ref<layout> column = layout::vertical(layout_params{});
    strong_ref<splitter> s2 = make_ref<splitter>();
    column->add(make_ref<widget>().get(), size_weight(1));
    column->add(s2.get(), size_px(4));
    EXPECT_EQ(s2->cursor, cursor_size_ns);
    // A neighbour of fixed size makes the splitter ignore presses.
    b->set_visible(true);
    // With b fixed at 100 px, a press on the splitter starts no drag; the press point comes from
    // the splitter's position after arrange.
    root->specs.data[2] = size_px(100);
    root->arrange();
    move(w, s->rect_to_window(s->local_rect()).x0 + 1, 25);
    press(w);
    EXPECT_EQ(s->dragging, 0);
    release(w);
}

}  // namespace
