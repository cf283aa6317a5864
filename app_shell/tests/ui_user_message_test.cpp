/*
 * Tests of the user-message strip: its ring of stored messages and the levels it keeps, how long a
 * message stays visible and how its alpha fades, and how a message added on a worker thread
 * reaches it through the bound main-thread queue and wakes its frame requests.
 */
#include "app_shell/ui_user_message.h"

#include "framework/core/core_init.h"
#include "framework/core/main_thread_queue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;
using tessel::frame_time;
using tessel::string;
using tessel::text_ref;

namespace {

// Brackets each test with core_init and core_shutdown, so the shutdown still runs when an ASSERT
// returns early.
struct core_scope {
    core_scope() { tessel::core_init(); }
    ~core_scope() { tessel::core_shutdown(); }
};

}  // namespace

TEST(ui_user_message, ring_keeps_the_last_hundred_with_stored_levels)
{
    core_scope core;
    tessel::strong_ref<ui_user_message> m = tessel::make_ref<ui_user_message>();
    EXPECT_EQ(m->count(), 0);
    // Messages 1 to 101 with levels i % 3: one more than the ring keeps, so message 1 is dropped
    // and entry 0 becomes message 2.
    for (int i = 1; i <= 101; ++i) {
        const string text = string::format("message %d", i);
        m->add(i % 3, text.view());
    }
    ASSERT_EQ(m->count(), 100);
    int32_t level = -1;
    string text;
    // Index 0 is the oldest kept entry, and the level comes back as stored: 5 for a level-2 add, 4
    // for level 1 and 0 for level 0.
    ASSERT_TRUE(m->entry(0, level, text));
    EXPECT_STREQ(text.c_str(), "message 2");
    EXPECT_EQ(level, 5);  // level 2: an error
    ASSERT_TRUE(m->entry(99, level, text));
    EXPECT_STREQ(text.c_str(), "message 101");
    EXPECT_EQ(level, 5);
    ASSERT_TRUE(m->entry(1, level, text));
    EXPECT_EQ(level, 0);  // message 3, level 0
    ASSERT_TRUE(m->entry(2, level, text));
    EXPECT_EQ(level, 4);  // message 4, level 1: a warning
    // Index 100 is past the 100 kept entries, so entry reports failure.
    EXPECT_FALSE(m->entry(100, level, text));
    EXPECT_EQ(ui_user_message::level_colour(0), 0xFFFFFFFFu);
    EXPECT_EQ(ui_user_message::level_colour(4), 0xFFFFFF40u);
    EXPECT_EQ(ui_user_message::level_colour(5), 0xFFFF4040u);
}

TEST(ui_user_message, shows_for_ten_seconds_and_fades_in_the_last)
{
    core_scope core;
    tessel::strong_ref<ui_user_message> m = tessel::make_ref<ui_user_message>();
    // Hidden first, so the update below shows that a pending message makes it visible again.
    m->set_visible(false);
    m->add(0, text_ref::literal("one"));
    m->add(1, text_ref::literal("two"));
    m->update(frame_time{0.01, 0.01});
    EXPECT_TRUE(m->is_visible());
    // The countdown still reads exactly 10.0 after this 0.01 s frame, so the frame that shows the
    // strip does not count down.
    EXPECT_DOUBLE_EQ(m->countdown, 10.0);
    EXPECT_EQ(m->colour >> 24, 248u);
    // After 9.5 s more, the expected alpha byte is 124, half of the 248 above.
    m->update(frame_time{9.5, 9.5});
    EXPECT_EQ(m->colour >> 24, 124u);  // 0.5 s left
    // Another 0.6 s runs past the end: the countdown stops at 0.0 and the strip hides.
    m->update(frame_time{0.6, 0.6});
    EXPECT_FALSE(m->is_visible());
    EXPECT_EQ(m->countdown, 0.0);
}

TEST(ui_user_message, rests_between_messages_and_a_message_from_any_thread_wakes_it)
{
    core_scope core;
    tessel::callable_queue main_queue;
    // With this queue bound, the add on a worker thread posts its work here, and flush then runs
    // it on this thread.
    tessel::bind_main_thread_queue(&main_queue);
    tessel::strong_ref<ui_user_message> m = tessel::make_ref<ui_user_message>();
    m->update(frame_time{0.01, 0.01});
    EXPECT_FALSE(m->wants_frames());  // nothing shows
    // Joined before the flush, so the posted work is already in the queue.
    std::thread([&m] { m->add(0, text_ref::literal("from a worker")); }).join();
    EXPECT_TRUE(main_queue.flush());
    EXPECT_TRUE(m->wants_frames());
    m->update(frame_time{0.01, 0.01});
    EXPECT_TRUE(m->is_visible());
    EXPECT_TRUE(m->wants_frames());  // it fades over the next ten seconds
    m->update(frame_time{10.0, 10.0});
    EXPECT_FALSE(m->is_visible());
    EXPECT_FALSE(m->wants_frames());
    // Unbinds the queue before main_queue goes out of scope.
    tessel::reset_queue_hooks();
}
