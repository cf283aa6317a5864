/*
 * Tests the event wrapper. An uncreated event ignores signal and reset and fails every wait at
 * once, an auto-reset event lets one wait through per pending signal, and a manual-reset event
 * stays set until reset.
 */
#include "framework/core/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tessel::event;

TEST(event, absent_event_fails_at_once)
{
    event e;
    EXPECT_FALSE(e.is_created());
    e.signal();
    e.reset();
    EXPECT_FALSE(e.wait(0));
    // Even an unlimited wait returns false here rather than blocking.
    EXPECT_FALSE(e.wait(tessel::wait_forever));
}

TEST(event, auto_reset_releases_one_wait_per_signal)
{
    event e;
    ASSERT_TRUE(e.create(true));
    EXPECT_FALSE(e.wait(0));
    e.signal();
    e.signal();  // still one pending release, not two
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
    EXPECT_FALSE(e.wait(20));  // a real time-out
}

TEST(event, manual_reset_stays_set_until_reset)
{
    event e;
    ASSERT_TRUE(e.create(false));
    e.signal();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(event, wakes_a_thread_waiting_without_limit)
{
    event start, done;
    ASSERT_TRUE(start.create(true));
    ASSERT_TRUE(done.create(false));
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        // start is auto-reset, so a signal sent before this wait begins stays pending and is not
        // lost.
        if (start.wait(tessel::wait_forever))
            woken = 1;
        done.signal();
    });
    start.signal();
    EXPECT_TRUE(done.wait(10000));
    waiter.join();
    EXPECT_EQ(woken.load(), 1);
}
