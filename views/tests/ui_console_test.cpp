// The debug console: ring growth and the 1000-line limit, colours by level, messages
// from other threads while hidden, Tilde and Escape, lines taken in at most every
// take interval, and consoles made and destroyed while threads log (the
// ThreadSanitizer run covers the last).
#include "framework/core/logger.h"
#include "framework/ui/app_base.h"
#include "framework/ui/key_codes.h"
#include "framework/ui/listbox.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace tessel;

namespace {

// Gives the text of line k, or "-" when line() reports that there is no such line.
std::string text_of(ui_console& c, int32_t k)
{
    console_line l;
    return c.line(k, l) ? std::string(l.text.c_str()) : std::string("-");
}

class console_fixture : public ::testing::Test {
protected:
    console_fixture() : app(nullptr, &backend) {}
    ~console_fixture() override
    {
        // Closes every window still open, then runs one frame.
        for (strong_ref<window>& w : app.windows_snapshot())
            if (w->native_handle())
                w->close_window();
        app.frame(0.01f);
    }
    // Puts the console into a window of its own, as the shell does.
    window* show(ui_console* console)
    {
        // Detaching first lets the same console be shown again after its window has closed.
        console->remove_from_parent();
        window_desc d;
        d.app = &app;
        d.width = 750;
        d.height = 550;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = console;
        d.main_window = 1;
        window* w = window::create(d);
        backend.activate(w);
        console->set_focus();
        if (console->list)
            console->list->set_focus();
        app.frame(0.01f);
        app.frame(0.01f);
        return w;
    }

    null_window_backend backend;
    app_base app;
};

}  // namespace

TEST_F(console_fixture, ring_grows_by_half_up_to_1066_and_keeps_the_newest_1000)
{
    strong_ref<ui_console> c = make_ref<ui_console>();
    std::vector<int32_t> capacities;
    for (int i = 1; i <= 3000; ++i) {
        c->on_log(0, text_ref::from_chars(("msg " + std::to_string(i)).c_str(), -1));
        if (capacities.empty() || capacities.back() != c->capacity())
            capacities.push_back(c->capacity());
        if (i == 1500) {
            EXPECT_EQ(c->row_count(), 1000);
            EXPECT_EQ(text_of(*c, 0), "msg 501");
            EXPECT_EQ(text_of(*c, 999), "msg 1500");
        }
    }
    // Each growth adds half the capacity, rounded down, and at least one: 1 to 2, 2 to 3, 4 to 6,
    // 711 to 1066. The capacity never passes 1066, while rows stop at 1000 and the oldest are
    // dropped.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 3, 4, 6, 9, 13, 19, 28, 42, 63, 94, 141, 211, 316, 474, 711, 1066}));
    EXPECT_EQ(text_of(*c, 0), "msg 2001");
    EXPECT_EQ(text_of(*c, 999), "msg 3000");
    // 3000 lines came in and 1000 are kept, so 2000 were dropped.
    EXPECT_EQ(c->dropped_count.load(), 2000);
}

TEST_F(console_fixture, shown_console_scrolls_to_the_last_line)
{
    strong_ref<ui_console> c = make_ref<ui_console>();
    // The console already exists, so these 1500 log_printf lines reach it, and the newest 1000 are
    // kept.
    for (int i = 1; i <= 1500; ++i)
        log_printf("msg %d", i);
    show(c.get());
    ASSERT_NE(c->list, nullptr);
    EXPECT_EQ(c->list->get_row_count(), 1000);
    EXPECT_EQ(c->capacity(), 1066);
    EXPECT_NE(c->list->part_rect(999).x1, empty_rect.x1) << "the last row has a slot on screen";
    EXPECT_EQ(text_of(*c, 0), "msg 501");
}

TEST_F(console_fixture, colours_follow_the_level)
{
    // Levels 5 and 6 share red, and levels 0 and 7 are both white.
    const int32_t levels[] = {0, 3, 4, 5, 6, 7};
    const uint32_t colours[] = {0xFFFFFFFFu, 0xFF40FF40u, 0xFFFFFF40u, 0xFFFF4040u, 0xFFFF4040u, 0xFFFFFFFFu};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ui_console::level_colour(levels[i]), colours[i]) << levels[i];
}

TEST_F(console_fixture, lines_from_other_threads_while_hidden_and_after_closing)
{
    strong_ref<ui_console> c = make_ref<ui_console>();
    // Lines are logged from another thread before any window shows the console, and all 10 are
    // there once it is shown.
    std::thread([] {
        for (int i = 0; i < 10; ++i)
            log_printf_level(4, "from thread %d", i);
    }).join();
    window* w = show(c.get());
    EXPECT_EQ(c->list->get_row_count(), 10);
    EXPECT_EQ(text_of(*c, 9), "from thread 9");
    // Tilde closes the window; the console keeps collecting.
    backend.key(key_tilde, true);
    backend.key(key_tilde, false);
    app.frame(0.01f);
    EXPECT_EQ(w->native_handle(), nullptr);
    log_printf("while closed");
    w = show(c.get());
    EXPECT_EQ(c->list->get_row_count(), 11);
    EXPECT_EQ(text_of(*c, 10), "while closed");
    backend.key(key_escape, true);
    backend.key(key_escape, false);
    app.frame(0.01f);
    EXPECT_EQ(w->native_handle(), nullptr);
}

TEST_F(console_fixture, consoles_come_and_go_while_threads_log)
{
    // The count must be back to this value once every console from the loop is gone, so a
    // destroyed console leaves no callback with the logger.
    const int callbacks = logger::instance()->callback_count();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stop, t] {
            while (!stop.load())
                log_printf_level(t + 3, "thread %d", t);
        });
    for (int round = 0; round < 40; ++round) {
        strong_ref<ui_console> c = make_ref<ui_console>();
        // Waits until the console has taken 50 lines from the running threads, then drops it while
        // they keep logging.
        while (c->added_count.load() < 50)
            std::this_thread::yield();
        EXPECT_LE(c->row_count(), ui_console::line_limit);
    }
    stop.store(true);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(logger::instance()->callback_count(), callbacks);
}

TEST_F(console_fixture, lines_are_taken_in_at_most_every_interval_and_caught_up_when_they_stop)
{
    strong_ref<ui_console> c = make_ref<ui_console>();
    show(c.get());
    ASSERT_NE(c->list, nullptr);
    int n = 0;
    auto log_lines = [&](int count) {
        for (int i = 0; i < count; ++i)
            c->on_log(0, text_ref::from_chars(("flood " + std::to_string(n++)).c_str(), -1));
    };
    // Lines after a quiet spell show at the next frame, however many.
    app.frame(0.1f);
    log_lines(50);
    app.frame(1.0f / 150);
    EXPECT_EQ(c->list->get_row_count(), n);
    // Lines in every frame at 150 frames a second for 0.2 s, one or twenty a frame:
    // taken about every 1/30 s.
    for (int per_frame : {1, 20}) {
        // A 0.1 s frame with no lines makes a quiet spell before each run.
        app.frame(0.1f);
        int takes = 0;
        int32_t rows = c->list->get_row_count();
        for (int f = 0; f < 30; ++f) {
            log_lines(per_frame);
            app.frame(1.0f / 150);
            takes += c->list->get_row_count() != rows;
            rows = c->list->get_row_count();
        }
        // 30 frames at 1/150 s last 0.2 s. One take every 1/30 s comes to about 6, so the test
        // accepts 5 to 8.
        EXPECT_GE(takes, 5) << per_frame;
        EXPECT_LE(takes, 8) << per_frame;
    }
    for (int f = 0; f < 6; ++f)
        app.frame(1.0f / 150);
    EXPECT_EQ(c->list->get_row_count(), n);
    EXPECT_EQ(text_of(*c, n - 1), "flood " + std::to_string(n - 1));
}
