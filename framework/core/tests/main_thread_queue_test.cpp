/*
 * Tests the global post and flush functions that hand callables to whichever callable_queue is
 * bound for the main thread or for after-frame work. With no queue bound, a post drops its
 * callable and a flush returns false. Once a queue is bound, posts go into it and a flush runs
 * them in posting order, including callables posted during that same flush. reset_queue_hooks and
 * core_shutdown unbind both queues. The bindings are process-wide, so each test first binds or
 * resets what it relies on.
 */
#include "framework/core/main_thread_queue.h"

#include "framework/core/core_init.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tessel;

TEST(main_thread_queue, unbound_hooks_drop_posts_and_flush_false)
{
    // An earlier test may have left a queue bound; resetting makes both posts below go nowhere.
    reset_queue_hooks();
    int ran = 0;
    main_thread_post([&ran] { ++ran; });
    after_frame_post([&ran] { ++ran; });
    EXPECT_FALSE(main_thread_flush());
    EXPECT_FALSE(after_frame_flush());
    EXPECT_EQ(ran, 0);
}

TEST(main_thread_queue, bound_queues_run_in_order_and_a_flush_runs_what_its_callables_post)
{
    callable_queue main_queue, after_queue;
    bind_main_thread_queue(&main_queue);
    bind_after_frame_queue(&after_queue);
    std::vector<int> order;
    main_thread_post([&order] { order.push_back(1); });
    main_thread_post([&order] {
        order.push_back(2);
        // This post lands while the flush is running, and that same flush runs it, so the order
        // becomes 1, 2, 3.
        main_thread_post([&order] { order.push_back(3); });  // runs in the same flush
    });
    after_frame_post([&order] { order.push_back(10); });
    // The count is 2 and not 3 because the nested post has not happened yet.
    EXPECT_EQ(main_queue.pending(), 2);
    EXPECT_EQ(after_queue.pending(), 1);

    EXPECT_TRUE(main_thread_flush());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(after_frame_flush());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 10}));
    // A flush of an empty queue also returns false.
    EXPECT_FALSE(main_thread_flush());
    EXPECT_FALSE(after_frame_flush());
    // The queue objects still exist, but after the reset a flush no longer reaches them.
    reset_queue_hooks();
    EXPECT_FALSE(main_thread_flush());
}

TEST(main_thread_queue, posts_from_many_threads_all_arrive)
{
    callable_queue q;
    bind_main_thread_queue(&q);
    std::atomic<int> posted{0};
    int ran = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                main_thread_post([&ran] { ++ran; });
                posted.fetch_add(1);
            }
        });
    // The main thread pumps while the workers post.
    while (posted.load() < 2000)
        main_thread_flush();
    for (std::thread& w : workers)
        w.join();
    // This runs whatever was posted after the last pump in the loop.
    main_thread_flush();
    EXPECT_EQ(ran, 2000);
    reset_queue_hooks();
}

TEST(main_thread_queue, captures_are_released_when_dropped_or_cleared)
{
    struct counted {
        int* alive;
        explicit counted(int* a) : alive(a) { ++*alive; }
        counted(const counted& o) : alive(o.alive) { ++*alive; }
        ~counted() { --*alive; }
    };
    int alive = 0;
    reset_queue_hooks();
    main_thread_post([c = counted(&alive)] { (void)c; });
    // With no queue bound, the callable and its captured copy are destroyed at once.
    EXPECT_EQ(alive, 0);
    callable_queue q;
    q.post(main_thread_callable([c = counted(&alive)] { (void)c; }));
    EXPECT_EQ(alive, 1);
    q.clear();
    // clear destroys the pending callable without running it.
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(q.flush());
}

TEST(main_thread_queue, core_shutdown_resets_the_hooks)
{
    core_init();
    callable_queue q;
    bind_main_thread_queue(&q);
    bind_after_frame_queue(&q);
    core_shutdown();
    int ran = 0;
    main_thread_post([&ran] { ++ran; });
    EXPECT_EQ(q.pending(), 0);
    EXPECT_FALSE(main_thread_flush());
    EXPECT_FALSE(after_frame_flush());
}

TEST(main_thread_queue, a_post_now_queues_the_callable_and_then_calls_the_wake_hook)
{
    callable_queue q;
    bind_main_thread_queue(&q);
    std::vector<int> seen;  // the number pending when the hook ran
    // The hook records how many callables are pending at the moment it is called.
    set_main_thread_wake_hook(delegate<void()>([&] { seen.push_back(q.pending()); }));
    main_thread_post([] {});
    EXPECT_TRUE(seen.empty());  // a plain post wakes nothing
    main_thread_post_now([] {});
    // The value 2 is the plain post plus this one, which shows the callable was queued before the
    // hook ran.
    EXPECT_EQ(seen, (std::vector<int>{2}));
    EXPECT_TRUE(main_thread_flush());
    reset_queue_hooks();
    // The reset also removes the wake hook, so nothing adds to `seen`.
    main_thread_post_now([] {});  // unbound: dropped, and no hook is left to call
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(q.pending(), 0);
}
