#include "framework/ui/command.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/layout.h"
#include "framework/ui/tests/ui_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

using namespace tessel;
using ui_test::app_fixture;
using ui_test::recorder;

namespace {

bool contains(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace

namespace {

struct opener : widget {
    TESSEL_POOLED_CLASS("test_opener", 16);
    window* owner = nullptr;
    window* opened = nullptr;
    void on_style_changed() override
    {
        if (opened)
            return;
        dialog_desc d;
        d.width = 10;
        d.height = 10;
        opened = owner->open_window(d);
    }
};

}  // namespace

class window_test : public app_fixture {
protected:
    // A window of 200 x 100 with two recorders side by side: a (x 0-99) and b.
    void SetUp() override
    {
        layout_params p;
        root = layout::horizontal(p);
        a = make_ref<recorder>(&log, "a");
        b = make_ref<recorder>(&log, "b");
        a->set_tooltip("tip a");
        root->add(a.get(), size_weight(1));
        root->add(b.get(), size_weight(1));
        win = open(root.get());
        ASSERT_NE(win, nullptr);
        app.status_text = delegate<void(text_ref)>(
            [this](text_ref t) { status.push_back(std::string(t.text, size_t(t.length))); });
        log.clear();
    }
    // y from the top, as the OS gives it.
    void move(double x, double y) { backend.mouse_move(win, x, y); }

    strong_ref<layout> root;
    strong_ref<recorder> a, b;
    window* win = nullptr;
    std::vector<std::string> status;
};

TEST_F(window_test, hover_status_text_and_leave)
{
    move(10, 10);
    move(11, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a move 10 89", "a move 11 89"}));
    EXPECT_EQ(status, (std::vector<std::string>{"tip a"}));
    log.clear();
    move(150, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"a leave", "b enter", "b move 50 89"}));
    EXPECT_EQ(status.back(), "");
    backend.mouse_leave();
    EXPECT_EQ(log.back(), "b leave");
    EXPECT_EQ(win->hovered_widget(), nullptr);
}

TEST_F(window_test, capture_keeps_the_mouse_and_focus_moves_only_on_request)
{
    move(10, 10);
    a->capture_mouse();
    log.clear();
    move(150, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"a leave", "a move 150 89"}));
    backend.mouse_button(win, 1, 1);
    EXPECT_EQ(log.back(), "a button 1 1");
    EXPECT_TRUE(a->release_mouse());
    EXPECT_FALSE(a->release_mouse());
    b->set_focus();
    move(10, 10);
    log.clear();
    backend.mouse_button(win, 1, 1);
    // A press elsewhere takes the focus away but gives it to nobody.
    EXPECT_EQ(log, (std::vector<std::string>{"b unfocus", "a button 1 1"}));
    EXPECT_EQ(win->focused_widget(), nullptr);
}

TEST_F(window_test, wheel_accumulates_over_consecutive_wheel_events_only)
{
    backend.mouse_wheel(win, 1.0f);  // before any move: no position, nothing hit
    EXPECT_TRUE(log.empty());
    move(10, 10);
    log.clear();
    backend.mouse_wheel(win, 0.4f);
    backend.mouse_wheel(win, 0.4f);
    EXPECT_EQ(log, (std::vector<std::string>{"a wheel", "a wheel"}));
    backend.mouse_wheel(win, 0.4f);
    EXPECT_EQ(log.back(), "a steps 1");
    EXPECT_NEAR(win->wheel_accumulator, 0.2, 1e-6);
    move(10, 11);
    EXPECT_EQ(win->wheel_accumulator, 0);
}

TEST_F(window_test, a_capturing_widget_gets_the_wheel_before_any_move)
{
    a->capture_mouse();
    backend.mouse_wheel(win, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"a wheel", "a steps 1"}));
}

TEST_F(window_test, shortcuts_eat_the_press_not_the_release)
{
    int ran = 0;
    command c;
    c.id = "cm_save";
    c.shortcut = "Ctrl-S";
    c.execute = delegate<void()>([&ran] { ++ran; });
    app.add_command(c);
    a->set_focus();
    log.clear();
    backend.key(key_control, true);
    backend.key('S', true);
    backend.key('S', false);
    backend.key(key_control, false);
    EXPECT_EQ(log, (std::vector<std::string>{"a key 2 1", "a key 83 0", "a key 2 0"}));
    EXPECT_EQ(ran, 0);  // runs after the frame
    app.frame(0.01f);
    EXPECT_EQ(ran, 1);

    // Disabled: the key goes through.
    app.find_command(text_ref::literal("cm_save"))->is_enabled = delegate<bool()>([] { return false; });
    app.frame(0.01f);
    log.clear();
    backend.key(key_control, true);
    backend.key('S', true);
    EXPECT_TRUE(contains(log, "a key 83 1"));
    backend.key('S', false);
    backend.key(key_control, false);

    // keys_local: the focused widget gets the keys.
    app.find_command(text_ref::literal("cm_save"))->is_enabled = delegate<bool()>([] { return true; });
    app.frame(0.01f);
    a->add_flags(flag_keys_local);
    log.clear();
    backend.key(key_control, true);
    backend.key('S', true);
    EXPECT_TRUE(contains(log, "a key 83 1"));
    EXPECT_EQ(win->modifiers, modifier_control);
    backend.deactivate(win);
    EXPECT_EQ(win->modifiers, 0);
    EXPECT_FALSE(win->key_down('S'));
    app.frame(0.01f);
    EXPECT_EQ(ran, 1);
}

TEST_F(window_test, a_modal_window_swallows_the_owners_input)
{
    dialog_desc d;
    d.title = "modal";
    d.width = 50;
    d.height = 40;
    window* m = win->open_modal(d);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(win->has_modal_window());
    EXPECT_TRUE(m->is_active());
    EXPECT_FALSE(win->is_active());
    move(10, 10);
    backend.mouse_button(win, 1, 1);
    EXPECT_TRUE(log.empty());
    m->send_close();
    EXPECT_EQ(m->native_handle(), nullptr);
    EXPECT_FALSE(win->has_modal_window());
    EXPECT_TRUE(win->is_active());
    move(10, 10);
    EXPECT_EQ(log.front(), "a enter");
}

TEST_F(window_test, painting_only_inside_dirty_rectangles_and_none_after_destruction)
{
    app.frame(0.01f);
    log.clear();
    rect part{50, 10, 60, 20};  // inside b, away from a
    b->invalidate(&part);
    app.frame(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"b draw"}));
    log.clear();
    // Hidden: neither drawn nor invalidating.
    b->set_visible(false);
    EXPECT_FALSE(b->is_visible());
    app.frame(0.01f);
    EXPECT_FALSE(contains(log, "b draw"));
    b->redraw();
    EXPECT_TRUE(win->region.is_empty());

    strong_ref<window> hold(win);
    win->buffer->resize(0, 0);
    win->invalidate(nullptr);
    backend.close_request(win);
    EXPECT_EQ(win->native_handle(), nullptr);
    win->invalidate(nullptr);
    win->flush_update();
    EXPECT_TRUE(win->region.is_empty());  // dropped: nothing can be shown any more
}

TEST_F(window_test, removed_widgets_live_until_the_end_of_the_next_frame)
{
    weak_ref watch;
    {
        strong_ref<recorder> gone = make_ref<recorder>(&log, "gone");
        root->add(gone.get(), size_px(10));
        watch.from_object(gone.get());
        gone->remove_from_parent();
        EXPECT_EQ(gone->get_window(), nullptr);
        EXPECT_TRUE(contains(log, "gone detached"));
    }
    EXPECT_FALSE(watch.lock().get() == nullptr);
    // Removal inside a window hands the child over to deferred release.
    strong_ref<widget> holder = make_ref<widget>();
    root->add(holder.get(), size_px(10));
    strong_ref<recorder> late = make_ref<recorder>(&log, "late");
    holder->add_child(late.get());
    weak_ref late_watch;
    late_watch.from_object(late.get());
    holder->remove_child(late.get());
    late.reset();
    app.frame(0.01f);
    EXPECT_FALSE(late_watch.lock().get() == nullptr);
    app.frame(0.01f);
    EXPECT_TRUE(late_watch.lock().get() == nullptr);
    EXPECT_TRUE(watch.lock().get() == nullptr);
}

namespace {

// Removes itself and its next sibling from their layout during its update.
struct self_remover : widget {
    TESSEL_POOLED_CLASS("test_self_remover", 16);
    self_remover() { set_wants_frames(true); }
    void update(const frame_time&) override
    {
        if (widget* next = sibling(1))
            next->remove_from_parent();
        remove_from_parent();
    }
};

}  // namespace

TEST_F(window_test, a_widget_may_remove_itself_and_others_during_the_update)
{
    strong_ref<widget> remover = make_ref<self_remover>();
    strong_ref<recorder> next = make_ref<recorder>(&log, "next");
    root->add(remover.get(), size_px(5));
    root->add(next.get(), size_px(5));
    remover.reset();
    next.reset();
    log.clear();
    app.frame(0.01f);
    app.frame(0.01f);
    app.frame(0.01f);
    EXPECT_FALSE(contains(log, "next first_update"));  // removed before its turn
    EXPECT_EQ(root->child_count(), 2);
}

TEST_F(window_test, ui_scale_and_broadcasts)
{
    app.set_ui_scale(std::nanf(""));
    app.set_ui_scale(-1);
    app.set_ui_scale(INFINITY);
    EXPECT_EQ(app.ui_scale, 1.0f);
    app.set_ui_scale(2);
    EXPECT_EQ(win->dpi_scale(), 2.0f);
    EXPECT_EQ(a->dpi(), 192);
    // A broadcast whose calls open a window neither spins nor deadlocks.
    strong_ref<opener> o = make_ref<opener>();
    o->owner = win;
    root->add(o.get(), size_px(5));
    app.notify_style_changed();
    EXPECT_NE(o->opened, nullptr);
}

TEST_F(window_test, tree_operations)
{
    strong_ref<widget> other = make_ref<widget>();
    EXPECT_FALSE(other->add_child(a.get()));  // already has a parent
    EXPECT_EQ(a->parent(), root.get());
    EXPECT_EQ(a->sibling(0), a.get());
    EXPECT_EQ(b->sibling(1), nullptr);
    EXPECT_EQ(a->sibling(1), b.get());
    // flag_fill_window: sized to the client area on insertion.
    strong_ref<widget> fill = make_ref<widget>();
    fill->flags |= flag_fill_window;
    EXPECT_TRUE(win->add_child(fill.get()));
    EXPECT_EQ(fill->m_rect.x1, 200);
    EXPECT_EQ(fill->m_rect.y1, 100);
    backend.resize(win, 300, 120);
    EXPECT_EQ(fill->m_rect.x1, 300);
    // The first widget under the point wins; mouse-transparent layouts are looked through.
    EXPECT_EQ(win->hit_test(ipoint{10, 10}, 0), a.get());
    fill->remove_from_parent();
    EXPECT_EQ(win->hit_test(ipoint{-5, 10}, 0), nullptr);
    // set_size with the current size does nothing; on an empty rectangle it starts at 0.
    strong_ref<widget> loose = make_ref<widget>();
    loose->set_size(5, 6);
    EXPECT_EQ(loose->m_rect.x0, 0);
    EXPECT_EQ(loose->m_rect.y1, 6);
    EXPECT_EQ(loose->text_anchor(anchor2{0.25f, 0.75f}).x, 0.25f);
    EXPECT_EQ(rect_intersect(rect{0, 0, 5, 5}, rect{5, 0, 9, 5}).x1, 5);
    EXPECT_TRUE(rect_is_empty(rect_intersect(rect{0, 0, 5, 5}, rect{6, 0, 9, 5})));
}

TEST_F(window_test, user_messages_from_another_thread_arrive_on_the_main_thread)
{
    std::vector<std::string> got;
    app.user_message = delegate<void(int32_t, text_ref)>(
        [&got](int32_t level, text_ref t) { got.push_back(std::to_string(level) + std::string(t.text, size_t(t.length))); });
    std::thread worker([this] {
        std::string text = "from the worker";
        a->post_user_message(3, text_ref::from_chars(text.c_str(), int32_t(text.size())));
        text = "overwritten";
    });
    worker.join();
    EXPECT_TRUE(got.empty());
    app.frame(0.01f);
    EXPECT_EQ(got, (std::vector<std::string>{"3from the worker"}));
}

TEST_F(window_test, a_press_activates_an_inactive_window_and_deactivates_the_other)
{
    dialog_desc d;
    d.title = "tool";
    d.width = 40;
    d.height = 30;
    window* tool = win->open_window(d);
    ASSERT_NE(tool, nullptr);
    int tool_deactivated = 0;
    tool->deactivate_handler = delegate<void()>([&tool_deactivated] { ++tool_deactivated; });
    backend.activate(tool);
    EXPECT_TRUE(tool->is_active());
    EXPECT_FALSE(win->is_active());
    // A click into the main window: activation first, then the press.
    move(10, 10);
    backend.mouse_button(win, 1, 1);
    EXPECT_TRUE(win->is_active());
    EXPECT_FALSE(tool->is_active());
    EXPECT_EQ(tool_deactivated, 1);
    EXPECT_EQ(log.back(), "a button 1 1");
    backend.mouse_button(win, 1, 0);
    // A double click does not move the focus.
    backend.activate(tool);
    backend.mouse_button(win, 1, 2);
    EXPECT_TRUE(tool->is_active());
    EXPECT_TRUE(backend.find_running_instance(text_ref::literal("")));
    EXPECT_FALSE(backend.find_running_instance(text_ref::literal("tool")));
}

TEST_F(window_test, frame_rates_translation_and_languages)
{
    app.set_frame_rate(0);
    EXPECT_EQ(app.frame_period_ms, 0);
    app.set_frame_rate(7);
    EXPECT_EQ(app.frame_period_ms, 142);
    EXPECT_STREQ(std::string(app.translate(text_ref::literal("Open")).text, 4).c_str(), "Open");
    EXPECT_FALSE(app.load_language(string("no/such/lang.txt")));
    EXPECT_TRUE(app.find_icon(text_ref::literal("*simple_check_mark")) != nullptr);
    EXPECT_FALSE(app.add_icon(string("*simple_tab_close"), 5));
}

TEST_F(window_test, work_posted_while_the_loop_waits_runs_without_waiting_for_the_frame)
{
    // A frame period of ten minutes: a quit posted now from another thread after the
    // first frame ends the run soon only when the wait runs such work as it arrives
    // (posted before the wait began, it makes the next frame come at once).
    app.set_no_wake(false);
    app.frame_period_ms = 600000;
    std::thread poster;
    int frames = 0;
    app.frame_hook = delegate<void(float)>([&](float) {
        if (++frames == 1)
            poster = std::thread([this] { main_thread_post_now([this] { app.quit(5); }); });
    });
    EXPECT_EQ(app.run(), 5);
    poster.join();
    EXPECT_LE(frames, 2);
    app.frame_hook.reset();
}

TEST_F(window_test, a_post_during_the_wait_makes_the_next_frame_come_without_waiting)
{
    // A one-second frame period. Work posted (the plain way) while the loop waits runs
    // in the frame that ends the wait, and the frame after that one does not wait.
    // The frame measured is the one after the first frame that waited the whole period:
    // a post can also land before the first wait starts (a slow start of the loop), and
    // then the frame after it comes early for that reason.
    app.set_no_wake(false);
    app.frame_period_ms = 1000;
    std::thread poster;
    std::atomic<bool> stop{false};
    int frames = 0;
    int waited_frame = 0;
    float next_dt = -1;
    app.frame_hook = delegate<void(float dt)>([&](float dt) {
        ++frames;
        if (frames == 1) {
            poster = std::thread([&] {
                while (!stop.load()) {
                    main_thread_post([] {});
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        } else if (waited_frame == 0 && dt >= 0.5f) {
            waited_frame = frames;
            stop.store(true);
        } else if (waited_frame != 0) {
            next_dt = dt;
            app.quit(0);
        }
        if (frames == 50) {  // no frame waited: the loop never slept
            stop.store(true);
            app.quit(1);
        }
    });
    EXPECT_EQ(app.run(), 0);
    poster.join();
    EXPECT_GT(waited_frame, 1);
    EXPECT_GE(next_dt, 0.0f);
    EXPECT_LT(next_dt, 0.5f);
    app.frame_hook.reset();
}

TEST_F(window_test, a_quiet_loop_rests_until_work_is_posted_from_another_thread)
{
    // A rest of ten minutes: once eight frames in a row did nothing, the loop rests, and
    // a plain post from another thread (no early-running post) ends the rest at once.
    app.set_no_wake(false);
    app.set_rest_period(600000);
    std::thread poster;
    int frames = 0;
    app.frame_hook = delegate<void(float)>([&](float) {
        if (++frames == 1)
            poster = std::thread([this] {
                while (!app.resting())
                    std::this_thread::yield();
                main_thread_post([this] { app.quit(7); });
            });
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(app.run(), 7);
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(5));
    EXPECT_EQ(app.rest_count(), 1u);
    // At least the first frame and eight quiet ones came before the rest.
    EXPECT_GE(frames, 1 + app_base::rest_after_frames);
    app.frame_hook.reset();
}

TEST_F(window_test, frames_in_which_something_happens_keep_the_full_frame_rate)
{
    // One run in phases of 40 frames, each doing its thing in every frame: the loop
    // does not rest from the phase's tenth frame to its last. A phase left alone rests
    // (after eight quiet frames; here for 1 ms at a time).
    struct activity {
        const char* name;
        std::function<void(app_base&, recorder&)> each_frame;
        bool rests;
    };
    const activity cases[] = {
        {"asked for a frame", [](app_base& a, recorder&) { a.ask_frame(); }, false},
        {"nothing", [](app_base&, recorder&) {}, true},
        {"a widget asked for a frame", [](app_base&, recorder& r) { r.ask_frame(); }, false},
        {"nothing again", [](app_base&, recorder&) {}, true},
        {"painted", [](app_base&, recorder& r) { r.redraw(); }, false},
        {"posted work", [](app_base&, recorder&) { main_thread_post([] {}); }, false},
        {"posted after-frame work", [](app_base& a, recorder&) { a.post_after_frame([] {}); }, false},
    };
    constexpr int phase_frames = 40;
    constexpr int phases = int(sizeof cases / sizeof cases[0]);
    uint64_t rests_at_tenth[phases] = {};
    uint64_t rests_at_last[phases] = {};
    app.set_no_wake(false);
    app.set_rest_period(1);
    int frames = 0;
    app.frame_hook = delegate<void(float)>([&](float) {
        const int phase = frames / phase_frames, at = frames % phase_frames;
        ++frames;
        if (phase >= phases) {
            app.quit(0);
            return;
        }
        cases[phase].each_frame(app, *a);
        if (at == 9)
            rests_at_tenth[phase] = app.rest_count();
        if (at == phase_frames - 1)
            rests_at_last[phase] = app.rest_count();
    });
    EXPECT_EQ(app.run(), 0);
    for (int i = 0; i < phases; ++i)
        EXPECT_EQ(rests_at_last[i] > rests_at_tenth[i], cases[i].rests) << cases[i].name;
    app.frame_hook.reset();
}
