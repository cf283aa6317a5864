/*
 * Tests of text cutting to a width, label and button preferred sizes, click handling, a button's
 * icon area and the check box. The size tests compare against text_width of the application's
 * first font and are skipped when the fonts can't be loaded. The click tests drive the fixture's
 * backend with press, release and move, and count calls of the handlers.
 */
#include "framework/ui/button.h"
#include "framework/ui/checkbox.h"
#include "framework/ui/label.h"
#include "framework/ui/layout.h"
#include "framework/ui/tests/widget_set_fixture.h"
#include "framework/ui/widget_paint.h"

using namespace tessel;

namespace {

class controls_test : public ui_test::controls_fixture {};

// text_for_width returns a prefix of the same buffer, so the pointers must be equal. It holds at
// most width characters, each multi-byte UTF-8 sequence counted once and never split; a width of 0
// or below gives an empty prefix. The 1 MiB text checks that a long input is cut to its first 640.
TEST(widget_paint, text_for_width_keeps_one_character_per_pixel_and_never_splits_one)
{
    const std::string long_text(1 << 20, 'x');
    struct cut_case {
        std::string text;
        int32_t width;
        std::string shown;
    } cases[] = {
        {"short", 100, "short"},
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"abc", -5, ""},
        // Two-, three- and four-byte characters count once each and stay whole.
        {"\xC2\xBD-\xC2\xBD-\xC2\xBD", 3, "\xC2\xBD-\xC2\xBD"},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2, "\xE2\x82\xAC\xE2\x82\xAC"},
        {"a\xF0\x9F\x98\x80" "b", 2, "a\xF0\x9F\x98\x80"},
        {long_text, 640, std::string(640, 'x')},
    };
    for (const cut_case& c : cases) {
        text_ref cut = text_for_width(text_ref::from_chars(c.text.data(), int32_t(c.text.size())), c.width);
        EXPECT_EQ(std::string(cut.text, size_t(cut.length)), c.shown) << c.text.substr(0, 20) << " " << c.width;
        EXPECT_EQ(cut.text, c.text.data());
    }
}

TEST_F(controls_test, label_and_button_preferred_sizes_follow_the_scale)
{
    if (!load_fonts())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    for (float scale : {1.0f, 1.5f, 2.0f}) {
        app.set_ui_scale(scale);
        label_params lp;
        lp.text = "Engines";
        strong_ref<label> l = make_ref<label>(lp);
        button_params bp;
        bp.caption = "Engines";
        strong_ref<button> b = make_ref<button>(bp);
        layout_params p;
        strong_ref<layout> root = layout::horizontal(p);
        root->add(l.get(), size_auto());
        root->add(b.get(), size_auto());
        window* w = open(root.get(), 300, 100);
        // At scale 2 the height is 40 and the text is measured at 40 - 2*2 = 36. The label then
        // adds 10*2*2 = 40 to the text width, and the button adds 20 + 4.
        int32_t h = round_px(20 * scale);
        double tw = text_width(app.get_font(0), text_ref::literal("Engines"), h - 2 * round_px(scale));
        rect lr = l->preferred_size(size2{0, 0});
        EXPECT_EQ(lr.x1, round_px(10.0 * scale * scale) + round_px(tw)) << scale;
        EXPECT_EQ(lr.y1, h);
        rect br = b->preferred_size(size2{0, 0});
        EXPECT_EQ(br.x1, round_px(scale * 10) + 2 * round_px(scale) + round_px(tw)) << scale;
        // A given nonzero height or width is returned as is.
        EXPECT_EQ(b->preferred_size(size2{0, 30}).y1, 30);
        EXPECT_EQ(b->preferred_size(size2{100, 0}).x1, 100);
        // Each window is closed and a frame run before the next scale is tried.
        w->send_close();
        frame();
    }
}

TEST_F(controls_test, a_button_without_a_font_prefers_no_width)
{
    button_params bp;
    bp.caption = "x";
    strong_ref<button> b = make_ref<button>(bp);
    open(b.get());
    // Without a font, the width is INT32_MIN while the height is 20.
    EXPECT_EQ(b->preferred_size(size2{0, 0}).x1, INT32_MIN);
    EXPECT_EQ(b->preferred_size(size2{0, 0}).y1, 20);
}

TEST_F(controls_test, clicks_reach_labels_and_buttons_only_when_enabled_left_and_released_over_them)
{
    int clicks = 0, icon_clicks = 0;
    button_params bp;
    bp.caption = "Go";
    bp.on_click = delegate<void()>([&clicks] { ++clicks; });
    strong_ref<button> b = make_ref<button>(bp);
    label_params lp;
    lp.text = "L";
    int label_clicks = 0, label_doubles = 0;
    lp.on_click = delegate<void()>([&label_clicks] { ++label_clicks; });
    lp.on_double_click = delegate<void()>([&label_doubles] { ++label_doubles; });
    strong_ref<label> l = make_ref<label>(lp);
    layout_params p;
    strong_ref<layout> root = layout::horizontal(p);
    root->add(b.get(), size_weight(1));
    root->add(l.get(), size_weight(1));
    window* w = open(root.get(), 200, 20);
    // In the 200 px row the button takes x 0 to 100 and the label x 100 to 200.
    click(w, 50, 10);
    EXPECT_EQ(clicks, 1);
    backend.mouse_button(w, 2, 1);
    backend.mouse_button(w, 2, 0);
    EXPECT_EQ(clicks, 1);  // right button
    move(w, 50, 10);
    press(w);
    move(w, 150, 10);
    release(w);
    // A press that ends outside the button counts nothing and gives up the mouse capture.
    EXPECT_EQ(clicks, 1);  // released outside
    EXPECT_FALSE(b->has_mouse_capture());
    b->set_enabled(false);
    click(w, 50, 10);
    EXPECT_EQ(clicks, 1);
    // The click plus press(w, 2) with its release give the label two clicks and one double click,
    // while the disabled button stays as it is.
    click(w, 150, 10);
    press(w, 2);
    release(w);
    EXPECT_EQ(label_clicks, 2);
    EXPECT_EQ(label_doubles, 1);
    EXPECT_EQ(icon_clicks, 0);
}

TEST_F(controls_test, the_icon_is_tracked_only_with_an_icon_click_handler)
{
    if (!load_fonts())
        GTEST_SKIP() << "Noto fonts (fonts-noto-core) are not installed";
    int clicks = 0, icon_clicks = 0;
    button_params bp;
    bp.caption = "Game 1";
    bp.icon_name = "*simple_tab_close";
    bp.pad_right = 12;
    bp.on_click = delegate<void()>([&clicks] { ++clicks; });
    bp.on_icon_click = delegate<void()>([&icon_clicks] { ++icon_clicks; });
    strong_ref<button> b = make_ref<button>(bp);
    window* w = open(b.get(), 120, 20);
    rect ir;
    // The test needs icon_rect to succeed before aiming at the icon's centre.
    ASSERT_TRUE(b->icon_rect(ir));
    move(w, 5, 10);
    EXPECT_EQ(b->icon_hovered, 0);
    move(w, (ir.x0 + ir.x1) / 2, (ir.y0 + ir.y1) / 2);
    EXPECT_EQ(b->icon_hovered, 1);
    press(w);
    release(w);
    EXPECT_EQ(icon_clicks, 1);
    // A click on the icon goes to on_icon_click only, not to on_click.
    EXPECT_EQ(clicks, 0);
    b->on_icon_click.reset();
    move(w, 5, 10);
    // With on_icon_click reset, icon_hovered is no longer updated, so it keeps 1 even with the
    // pointer at x 5.
    EXPECT_EQ(b->icon_hovered, 1);  // no tracking without the handler
}

TEST_F(controls_test, check_box_square_and_states)
{
    int changes = 0;
    checkbox_params cp;
    // State -1 is a third state. A click on the text leaves it, while clicks on the square step it
    // to 0 and then 1, each firing on_change; the right button and set_checked(true) on a box
    // already at 1 fire none.
    cp.state = -1;
    cp.text = "Ponder";
    cp.on_change = delegate<void()>([&changes] { ++changes; });
    strong_ref<checkbox> c = make_ref<checkbox>(cp);
    window* w = open(c.get(), 200, 20);
    // At scale 1 in a 20 px high box the square spans 3 to 17 both ways, 14 px.
    rect box = c->box_rect();
    EXPECT_EQ(box.x0, 3);
    EXPECT_EQ(box.y0, 3);
    EXPECT_EQ(box.x1, 17);
    EXPECT_EQ(box.y1, 17);
    click(w, 100, 10);  // the text
    EXPECT_EQ(c->state, -1);
    click(w, 10, 10);
    EXPECT_EQ(c->state, 0);
    click(w, 10, 10);
    EXPECT_EQ(c->state, 1);
    EXPECT_EQ(changes, 2);
    backend.mouse_button(w, 2, 1);
    backend.mouse_button(w, 2, 0);
    EXPECT_EQ(c->state, 1);
    c->set_checked(true);
    EXPECT_EQ(changes, 2);
}

TEST_F(controls_test, check_box_square_at_scale_one_and_a_half)
{
    app.set_ui_scale(1.5f);
    checkbox_params cp;
    strong_ref<checkbox> c = make_ref<checkbox>(cp);
    open(c.get(), 200, 30);
    rect box = c->box_rect();
    // At scale 1.5 in a 30 px high box the square spans 5 to 25, 20 px.
    EXPECT_EQ(box.x0, 5);
    EXPECT_EQ(box.x1, 25);
    EXPECT_EQ(box.y1, 25);
}

}  // namespace
