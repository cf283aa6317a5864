/*
 * Drives listbox and scrollbar through a fixture that injects keys, mouse events and frames. A
 * listbox holds rows, or in virtual mode asks row_count_source for a count, and maps them through
 * the filter into a listed order. Selection, paging, type-ahead and clicks move the selected row
 * and fire on_select_changed and on_double_click, which the fixture records as strings. Layout
 * happens in frame(), so many checks step a frame before reading part_rect or dirty. The scrollbar
 * cases check thumb size, clamping, change callbacks and the mapping from a press point to a
 * position.
 */
#include "framework/ui/key_codes.h"
#include "framework/ui/listbox.h"
#include "framework/ui/scrollbar.h"
#include "framework/ui/tests/widget_set_fixture.h"

#include <cmath>

using namespace tessel;

namespace {

// Collects selection and double-click reports in events so tests can compare the exact order of
// callbacks.
class listbox_test : public ui_test::controls_fixture {
protected:
    strong_ref<listbox> make_list(std::initializer_list<const char*> texts, listbox_options o = {})
    {
        listbox_params p;
        p.options = o;
        strong_ref<listbox> l = make_ref<listbox>(p);
        // The handler reads list, which the helper sets to the most recently made listbox.
        l->on_select_changed = delegate<void()>([this] { events.push_back("select " + std::to_string(list->selected_row())); });
        l->on_double_click = delegate<void(int32_t)>([this](int32_t r) { events.push_back("double " + std::to_string(r)); });
        for (const char* t : texts) {
            listbox_row r;
            r.text = t;
            l->add_row(r);
        }
        list = l.get();
        return l;
    }
    // Sends a key down and then a key up, as a real key stroke would.
    void key(int32_t code)
    {
        backend.key(code, true);
        backend.key(code, false);
    }
    listbox* list = nullptr;
    std::vector<std::string> events;
};

TEST_F(listbox_test, a_hundred_rows_in_180_pixels_scroll_to_the_end)
{
    strong_ref<listbox> l = make_list({});
    for (int i = 0; i < 100; ++i) {
        listbox_row r;
        r.text = string::from_text_ref(text_ref::literal("row"));
        l->add_row(r);
    }
    window* w = open(l.get(), 200, 180);
    frame();
    // The test expects a 180-pixel window with 100 rows to give a row height of 18 and a scroll
    // range from 0 to 90.5.
    EXPECT_EQ(l->row_height(), 18);
    ASSERT_TRUE(l->scrollbar_visible());
    EXPECT_EQ(l->bar->range().min, 0);
    EXPECT_EQ(l->bar->range().max, 90.5);
    l->set_focus();
    key(key_end);
    EXPECT_EQ(l->selected_row(), 99);
    EXPECT_EQ(l->bar->position(), 90.5);
    // The last row's rectangle must not be inverted after key_end, so it has been scrolled into
    // view.
    EXPECT_FALSE(l->part_rect(99).x1 < l->part_rect(99).x0);
    key(key_page_up);  // (inner height 178 - 18 - 1) / 18 = 8
    EXPECT_EQ(l->selected_row(), 91);
    (void)w;
}

TEST_F(listbox_test, a_bar_shown_always_keeps_to_its_strip_when_the_rows_fit)
{
    listbox_options o;
    o.always_show_scrollbar = 1;
    strong_ref<listbox> l = make_list({"a", "b", "c"}, o);
    window* w = open(l.get(), 200, 180);
    frame();
    ASSERT_TRUE(l->scrollbar_visible());
    // 16 pixels at the right inside the one-pixel border, the rows to its left.
    EXPECT_EQ(l->bar->width(), 16);
    // The bar's height is 178: 180 less the one-pixel border at top and bottom.
    EXPECT_EQ(l->bar->height(), 178);
    // The rows must end left of the 16-pixel bar and the 1-pixel border.
    EXPECT_LT(l->part_rect(2).x0, l->width() - 17);
    (void)w;
}

TEST_F(listbox_test, up_or_down_with_nothing_selected_selects_the_first_row)
{
    // Both directions must start at row 0 when nothing is selected.
    for (int32_t k : {int32_t(key_down), int32_t(key_up)}) {
        strong_ref<listbox> l = make_list({"a", "b", "c"});
        window* w = open(l.get(), 100, 100);
        l->set_focus();
        key(k);
        EXPECT_EQ(l->selected_row(), 0);
        // The window is closed and a frame is run so that each pass starts without the previous
        // list.
        w->send_close();
        frame();
    }
}

TEST_F(listbox_test, a_virtual_list_of_a_million_rows_ends_at_its_last_row)
{
    listbox_params p;
    p.options.is_virtual = 1;
    strong_ref<listbox> l = make_ref<listbox>(p);
    l->row_count_source = delegate<int32_t()>([] { return 1000000; });
    open(l.get(), 300, 400);
    frame();
    EXPECT_EQ(l->listed_count(), 1000000);
    l->set_focus();
    // Only the key-down is sent; the selection must already be at the last row.
    backend.key(key_end, true);
    EXPECT_EQ(l->selected_row(), 999999);
    // Only about a screenful of slots is made, here at most 400 / 18 + 3 = 25, however many rows
    // are listed.
    EXPECT_LE(l->slots.count, 400 / 18 + 3);
    EXPECT_FALSE(l->part_rect(999999).x1 < l->part_rect(999999).x0);
    l->set_filter("12345");
    l->is_row_listed = delegate<bool(int32_t)>([](int32_t) { return false; });
    // With the filter set and is_row_listed rejecting every row, nothing stays selected.
    EXPECT_EQ(l->selected_row(), -1);
}

TEST_F(listbox_test, filters_sorts_removals_and_moves)
{
    strong_ref<listbox> l = make_list({"b", "A", "c"});
    open(l.get(), 100, 100);
    // Sorting ignores case, so "A" comes before "b".
    l->sort_rows();
    EXPECT_STREQ(l->row(0)->text.c_str(), "A");
    EXPECT_STREQ(l->row(1)->text.c_str(), "b");
    EXPECT_STREQ(l->row(2)->text.c_str(), "c");
    // move_row accepts a target past the last row; the test pins the resulting order c, b, A.
    EXPECT_TRUE(l->move_row(0, 5));
    EXPECT_STREQ(l->row(0)->text.c_str(), "c");
    EXPECT_STREQ(l->row(2)->text.c_str(), "A");
    // A source index of 3 is out of range for three rows, so the move is refused.
    EXPECT_FALSE(l->move_row(3, 1));
    l->sort_rows_by(delegate<bool(const listbox_row&, const listbox_row&)>(
        [](const listbox_row& a, const listbox_row& b) { return b.text.compare_nocase(a.text) < 0; }));
    EXPECT_STREQ(l->row(0)->text.c_str(), "c");
    EXPECT_TRUE(l->remove_row(1));
    // After one removal only rows 0 and 1 remain, so index 2 is refused.
    EXPECT_FALSE(l->remove_row(2));
    EXPECT_EQ(l->get_row_count(), 2);

    strong_ref<listbox> f = make_list({"xABCx", "xyz"});
    open(f.get(), 100, 100);
    // The filter matches case-insensitively anywhere in the text, so "xABCx" is listed and "xyz"
    // is not.
    f->set_filter("abc");
    EXPECT_EQ(f->listed_count(), 1);
    EXPECT_EQ(f->listed.data[0], 0);
    listbox_row r;
    r.text = "abc too";
    f->add_row(r);
    // A row added while a filter is set is listed at once if it matches.
    EXPECT_EQ(f->listed_count(), 2);
    f->set_filter("");
    EXPECT_EQ(f->listed_count(), 3);
    // An out-of-range select is expected to leave nothing selected, and -1 clears the selection.
    f->select(3);
    f->select(-1);
    EXPECT_EQ(f->selected_row(), -1);
}

TEST_F(listbox_test, type_ahead_cycles_through_rows_a_frame_later)
{
    strong_ref<listbox> l = make_list({"Apple", "banana", "Berry"});
    open(l.get(), 100, 100);
    l->select(0);
    l->set_focus();
    const char* expected[] = {"banana", "Berry", "banana"};
    // Each 'b' moves to the next row whose text starts with b in either case, wrapping from
    // "Berry" back to "banana".
    for (const char* e : expected) {
        int32_t before = l->selected_row();
        backend.character('b');
        EXPECT_EQ(l->selected_row(), before);  // chosen a frame later
        frame();
        EXPECT_STREQ(l->row(l->selected_row())->text.c_str(), e);
    }
    // A character that no row starts with leaves the selection where it was.
    backend.character('z');
    frame();
    EXPECT_STREQ(l->row(l->selected_row())->text.c_str(), "banana");
}

TEST_F(listbox_test, a_double_click_reports_once_after_two_selection_changes)
{
    strong_ref<listbox> l = make_list({"a", "b", "c"});
    window* w = open(l.get(), 100, 100);
    frame();
    // Window y grows upwards: 100 - 1 (border) - 18 (row 0) - 5 puts the pointer 5 pixels into row
    // 1.
    move(w, 20, 100 - 1 - 18 - 5);  // row 1
    press(w);
    release(w);
    // The second press carries a click count of 2, which the list reports as a double click.
    press(w, 2);
    release(w);
    // Each press reports a selection change, even on the row already selected, and then the double
    // click follows.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "select 1");
    EXPECT_EQ(events[1], "select 1");
    EXPECT_EQ(events[2], "double 1");
}

TEST_F(listbox_test, a_release_in_popup_mode_selects_and_raises_the_deactivate_handler)
{
    listbox_options o;
    o.popup = 1;
    strong_ref<listbox> l = make_list({"a", "b"}, o);
    window* w = open(l.get(), 100, 100);
    int deactivated = 0;
    w->deactivate_handler = delegate<void()>([&deactivated] { ++deactivated; });
    frame();
    // 100 - 1 - 5 lands 5 pixels below the top border, inside row 0; in popup mode the release
    // selects.
    click(w, 20, 100 - 1 - 5);
    EXPECT_EQ(l->selected_row(), 0);
    EXPECT_EQ(events, std::vector<std::string>{"select 0"});
    EXPECT_EQ(deactivated, 1);
}

TEST_F(listbox_test, appending_rows_lays_out_again_only_while_the_end_is_on_screen)
{
    strong_ref<listbox> l = make_list({});
    open(l.get(), 100, 90);
    frame();
    listbox_row r;
    r.text = "r";
    for (int i = 0; i < 3; ++i)
        l->add_row(r);
    // The rows are appended while the end of the list is on screen, so the list must lay out
    // again.
    EXPECT_EQ(l->dirty, 1);
    frame();
    for (int i = 0; i < 50; ++i)
        l->add_row(r);
    frame();
    // After 53 rows in a 90-pixel list the end is off screen, so a frame leaves nothing pending.
    EXPECT_EQ(l->dirty, 0);
    l->add_row(r);
    EXPECT_EQ(l->dirty, 0);  // the top is on screen: no new layout
}

TEST_F(listbox_test, a_list_takes_frames_only_while_it_has_something_to_do)
{
    strong_ref<listbox> l = make_list({"a"});
    open(l.get(), 100, 90);
    frame();
    EXPECT_FALSE(l->wants_frames());
    // An appended row that shows is placed by the next frame.
    listbox_row r;
    r.text = "b";
    l->add_row(r);
    EXPECT_TRUE(l->wants_frames());
    // The new row has no rectangle until the next frame places it.
    EXPECT_TRUE(rect_is_empty(l->part_rect(1)));
    frame();
    EXPECT_FALSE(rect_is_empty(l->part_rect(1)));
    EXPECT_FALSE(l->wants_frames());

    // A row-count source is asked every frame, unless its owner pushes the changes.
    for (const uint8_t pushed : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(pushed);
        listbox_options o;
        o.is_virtual = 1;
        o.row_count_pushed = pushed;
        strong_ref<listbox> v = make_list({}, o);
        int32_t rows = 1;
        v->row_count_source = delegate<int32_t()>([&rows] { return rows; });
        open(v.get(), 100, 90);
        frame();
        EXPECT_EQ(v->row_count, 1);
        // A virtual list whose count is not pushed keeps asking for frames so it can poll
        // row_count_source.
        EXPECT_EQ(v->wants_frames(), pushed == 0);
        rows = 3;
        frame();
        EXPECT_EQ(v->row_count, pushed ? 1 : 3);
        // A direct update reads the source even when the count is pushed.
        v->update(frame_time{0, 0});
        EXPECT_EQ(v->row_count, 3);
    }
}

struct thumb_case {
    double position;
    int32_t centre;
};

TEST_F(listbox_test, scroll_bar_thumb_and_positions)
{
    scrollbar_params p;
    p.range[1] = 9;
    strong_ref<scrollbar> v = make_ref<scrollbar>(p);
    window* w = open(v.get(), 20, 200);
    // The thumb is 24 pixels. Since y grows upwards, position 0 centres it at 184 near the top and
    // position 9 at 16 near the bottom.
    for (thumb_case c : {thumb_case{0, 184}, thumb_case{9, 16}}) {
        v->set_position(c.position);
        rect t = v->thumb_rect();
        EXPECT_EQ(t.y1 - t.y0, 24);
        EXPECT_EQ(t.y0 + 12, c.centre);
    }
    int changes = 0;
    v->on_change = delegate<void()>([&changes] { ++changes; });
    // Setting the current position again returns false and does not call on_change.
    EXPECT_FALSE(v->set_position(9));
    EXPECT_EQ(changes, 0);
    v->set_position(3);
    // 20 is clamped to the range end 9, which still counts as a change.
    EXPECT_TRUE(v->set_position(20));
    EXPECT_EQ(v->position(), 9);
    v->set_range(drange{0, 5});
    EXPECT_EQ(v->position(), 5);
    // Three changes: the move to 3, the clamp to 9, and the clamp to 5 when the range narrows.
    EXPECT_EQ(changes, 3);
    // Equal ends: the thumb fills the track, no NaN.
    v->set_range(drange{0, 0});
    rect t = v->thumb_rect();
    // With equal ends the thumb spans the whole track between 4 and 196.
    EXPECT_EQ(t.y0, 4);
    EXPECT_EQ(t.y1, 196);
    double wheel = 0;
    v->on_wheel = delegate<void(double)>([&wheel](double n) { wheel = n; });
    v->set_range(drange{0, 9});
    move(w, 10, 100);
    // A wheel step over the bar is passed to on_wheel unchanged.
    backend.mouse_wheel(w, 1.0f);
    EXPECT_EQ(wheel, 1.0);
    (void)w;
}

TEST_F(listbox_test, pressing_a_horizontal_bar_maps_the_point_to_the_range)
{
    scrollbar_params p;
    p.horizontal = 1;
    p.range[1] = 100;
    strong_ref<scrollbar> h = make_ref<scrollbar>(p);
    window* w = open(h.get(), 200, 20);
    // T = max(24, round(200 / 101 - 8)) = 24: lo 16, hi 184.
    struct press_case {
        double x;
        double position;
    };
    // Presses outside the thumb's travel, at 2 and 199, clamp to the ends of the range.
    for (press_case c : {press_case{16, 0}, press_case{184, 100}, press_case{100, 50}, press_case{2, 0}, press_case{199, 100}}) {
        move(w, c.x, 10);
        press(w);
        release(w);
        EXPECT_DOUBLE_EQ(h->position(), c.position) << c.x;
    }
    // An inverted range of infinities leaves the position where set_position_silent put it.
    h->set_range(drange{INFINITY, -INFINITY});
    h->set_position_silent(3);
    click(w, 184, 10);
    EXPECT_EQ(h->position(), 3);  // inverted: the mouse does not move it
}

}  // namespace
