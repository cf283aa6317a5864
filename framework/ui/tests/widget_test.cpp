#include "framework/ui/command.h"
#include "framework/ui/layout.h"
#include "framework/ui/tests/ui_fixture.h"

using namespace tessel;
using ui_test::app_fixture;

namespace {

// Counts resizes and layouts.
struct counting : widget {
    TESSEL_POOLED_CLASS("test_counting", 16);
    int resized = 0;
    int laid_out = 0;
    void on_resize(const rect&) override { ++resized; }
    void arrange() override
    {
        ++laid_out;
        layout_children();
    }
};

}  // namespace

class widget_test : public app_fixture {};

TEST_F(widget_test, geometry_services)
{
    strong_ref<counting> w = make_ref<counting>();
    w->set_position(ipoint{5, 5});  // empty rectangle: nothing
    EXPECT_TRUE(rect_is_empty(w->m_rect));
    w->set_size(10, 20);
    EXPECT_EQ(w->resized, 1);
    EXPECT_EQ(w->laid_out, 1);
    w->set_size(10, 20);  // the same size: nothing at all
    EXPECT_EQ(w->resized, 1);
    EXPECT_EQ(w->laid_out, 1);
    w->set_position(ipoint{3, 4});
    EXPECT_EQ(w->m_rect.x0, 3);
    EXPECT_EQ(w->m_rect.y1, 24);
    EXPECT_EQ(w->resized, 1);

    // A fill_window child of a detached parent keeps its rectangle.
    strong_ref<widget> detached = make_ref<widget>();
    strong_ref<widget> fill = make_ref<widget>();
    fill->flags |= flag_fill_window;
    fill->m_rect = rect{1, 2, 3, 4};
    detached->add_child(fill.get());
    EXPECT_EQ(fill->m_rect.x1, 3);
}

TEST_F(widget_test, visibility_invalidates_once_per_change)
{
    strong_ref<counting> parent = make_ref<counting>();
    strong_ref<widget> child = make_ref<widget>();
    window* win = open(parent.get());
    ASSERT_NE(win, nullptr);
    parent->add_child(child.get());
    child->m_rect = rect{10, 10, 20, 20};
    app.frame(0.01f);
    ASSERT_TRUE(win->region.is_empty());
    child->set_visible(false);
    EXPECT_EQ(win->region.live, 1);
    win->region.clear();
    child->redraw();
    EXPECT_TRUE(win->region.is_empty());  // hidden widgets invalidate nothing
    child->set_visible(true);
    EXPECT_EQ(win->region.live, 1);
    win->region.clear();

    // With flag_hidden set, the hide count going from 1 to 0 changes nothing.
    child->change_hide_count(1);
    child->set_flags(flag_hidden, true);
    win->region.clear();
    int layouts = parent->laid_out;
    child->change_hide_count(-1);
    EXPECT_FALSE(child->is_visible());
    EXPECT_EQ(parent->laid_out, layouts);
    EXPECT_EQ(child->text_anchor(anchor2{0.3f, 0.7f}).y, 0.7f);
    child->flags |= flag_text_right | flag_text_center_x | flag_text_top | flag_text_bottom;
    EXPECT_EQ(child->text_anchor(anchor2{0.3f, 0.7f}).x, 0.5f);
    EXPECT_EQ(child->text_anchor(anchor2{0.3f, 0.7f}).y, 0.0f);
}

TEST_F(widget_test, commands_are_found_up_the_tree_then_in_the_application)
{
    command c;
    c.id = "cm_app";
    app.add_command(c);
    strong_ref<widget> parent = make_ref<widget>();
    strong_ref<widget> child = make_ref<widget>();
    parent->add_child(child.get());
    c.id = "cm_parent";
    EXPECT_TRUE(parent->add_command(c));
    EXPECT_NE(child->find_command(text_ref::literal("cm_parent")), nullptr);
    EXPECT_EQ(child->find_command(text_ref::literal("cm_app")), nullptr);  // no window yet
    window* win = open(parent.get());
    ASSERT_NE(win, nullptr);
    EXPECT_NE(child->find_command(text_ref::literal("cm_app")), nullptr);
    EXPECT_EQ(child->find_command(text_ref::literal("cm_none")), nullptr);
    // Services without a window give their neutral values.
    strong_ref<widget> loose = make_ref<widget>();
    EXPECT_EQ(loose->dpi_scale(), 1.0f);
    EXPECT_EQ(loose->mouse_position().x, -1000);
    EXPECT_FALSE(loose->set_clipboard_text(string("x")));
    EXPECT_TRUE(loose->get_clipboard_text().is_empty());
    EXPECT_NE(loose->get_theme(), nullptr);
    EXPECT_TRUE(child->set_clipboard_text(string("copied")));
    EXPECT_STREQ(child->get_clipboard_text().c_str(), "copied");
}

namespace {

// Counts its per-frame updates and first updates.
struct ticking : widget {
    TESSEL_POOLED_CLASS("test_ticking", 16);
    int updates = 0;
    int first = 0;
    void on_first_update(const frame_time&) override { ++first; }
    void update(const frame_time&) override
    {
        ++updates;
        if (hand_over) {
            // Stops wanting frames and makes a later sibling want them: the counts
            // above stay the same, the walk must still reach the sibling.
            set_wants_frames(false);
            hand_over->set_wants_frames(true);
            hand_over = nullptr;
        }
        if (reveal) {
            reveal->set_visible(true);
            reveal = nullptr;
        }
    }
    ticking* hand_over = nullptr;
    widget* reveal = nullptr;  // shown by the next update
};

}  // namespace

TEST_F(widget_test, the_per_frame_update_reaches_widgets_that_want_frames_and_new_ones_once)
{
    // root -> box -> {quiet, clock}; only the clock wants frames.
    strong_ref<widget> root = make_ref<widget>();
    strong_ref<widget> box = make_ref<widget>();
    strong_ref<ticking> quiet = make_ref<ticking>(), clock = make_ref<ticking>();
    clock->set_wants_frames(true);
    box->add_child(quiet.get());
    box->add_child(clock.get());
    root->add_child(box.get());
    window* w = open(root.get());
    ASSERT_NE(w, nullptr);
    app.frame(0.01f);
    app.frame(0.01f);
    EXPECT_EQ(quiet->first, 1);
    EXPECT_EQ(quiet->updates, 0);
    EXPECT_EQ(clock->first, 1);
    EXPECT_EQ(clock->updates, 2);
    EXPECT_TRUE(quiet->has_flags(flag_updated));
    // Nothing but the clock's branch is visited.
    EXPECT_EQ(box->m_frame_users, 1);
    EXPECT_EQ(w->m_frame_users, 1);

    // A child added to a quiet branch gets its first update; wanting frames later
    // brings the updates; a removed branch takes its users with it.
    strong_ref<ticking> late = make_ref<ticking>();
    quiet->add_child(late.get());
    app.frame(0.01f);
    EXPECT_EQ(late->first, 1);
    quiet->set_wants_frames(true);
    app.frame(0.01f);
    EXPECT_EQ(quiet->updates, 1);
    EXPECT_EQ(clock->updates, 4);
    box->remove_child(clock.get());
    quiet->set_wants_frames(false);
    app.frame(0.01f);
    EXPECT_EQ(clock->updates, 4);
    EXPECT_EQ(quiet->updates, 1);
    EXPECT_EQ(w->m_frame_users, 0);
    // A widget with commands of its own is visited for their states.
    command c;
    c.id = "cm_box";
    box->add_command(c);
    EXPECT_EQ(w->m_frame_users, 1);
}

TEST_F(widget_test, the_per_frame_update_finds_the_last_user_among_many_children_and_handovers)
{
    // root -> {first, twenty quiet, handed, last}: first hands its frames to handed.
    strong_ref<widget> root = make_ref<widget>();
    strong_ref<ticking> first = make_ref<ticking>(), handed = make_ref<ticking>(), last = make_ref<ticking>();
    root->add_child(first.get());
    for (int i = 0; i < 20; ++i)
        root->add_child(make_ref<ticking>().get());
    root->add_child(handed.get());
    root->add_child(last.get());
    first->set_wants_frames(true);
    last->set_wants_frames(true);
    ASSERT_NE(open(root.get()), nullptr);
    app.frame(0.01f);
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(handed->updates, 0);
    EXPECT_EQ(last->updates, 1);
    first->hand_over = handed.get();
    app.frame(0.01f);
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(handed->updates, 1);
    EXPECT_EQ(last->updates, 2);
    app.frame(0.01f);
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(handed->updates, 2);
    EXPECT_EQ(last->updates, 3);
}

TEST_F(widget_test, a_branch_shown_by_an_earlier_sibling_is_entered_in_the_same_frame)
{
    // root -> {first, page (hidden) -> list: frames while shown}; first shows the page.
    strong_ref<widget> root = make_ref<widget>();
    strong_ref<ticking> first = make_ref<ticking>(), list = make_ref<ticking>();
    strong_ref<widget> page = make_ref<widget>();
    first->set_wants_frames(true);
    list->set_wants_frames(true, false);
    page->add_child(list.get());
    page->set_visible(false);
    root->add_child(first.get());
    root->add_child(page.get());
    ASSERT_NE(open(root.get()), nullptr);
    app.frame(0.01f);
    EXPECT_EQ(list->updates, 0);
    first->reveal = page.get();
    app.frame(0.01f);
    EXPECT_EQ(list->updates, 1);
}

TEST_F(widget_test, a_hidden_branch_updates_only_the_widgets_that_want_frames_while_hidden)
{
    // root -> page (hidden later) -> {list: frames while shown, clock: also hidden}
    strong_ref<widget> root = make_ref<widget>();
    strong_ref<widget> page = make_ref<widget>();
    strong_ref<ticking> list = make_ref<ticking>(), clock = make_ref<ticking>();
    list->set_wants_frames(true, false);
    clock->set_wants_frames(true);
    page->add_child(list.get());
    page->add_child(clock.get());
    root->add_child(page.get());
    ASSERT_NE(open(root.get()), nullptr);
    app.frame(0.01f);
    EXPECT_EQ(list->updates, 1);
    EXPECT_EQ(clock->updates, 1);
    page->set_visible(false);
    app.frame(0.01f);
    app.frame(0.01f);
    EXPECT_EQ(list->updates, 1);
    EXPECT_EQ(clock->updates, 3);
    // A widget added to the hidden branch still gets its first update.
    strong_ref<ticking> late = make_ref<ticking>();
    page->add_child(late.get());
    app.frame(0.01f);
    EXPECT_EQ(late->first, 1);
    page->set_visible(true);
    app.frame(0.01f);
    EXPECT_EQ(list->updates, 2);
    EXPECT_EQ(clock->updates, 5);
}
