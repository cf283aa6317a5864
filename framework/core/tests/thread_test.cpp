/*
 * Tests tessel::thread: starting, joining and restarting, default naming, and stopping a polling
 * subclass with stop_and_destroy. Also covers priority clamping, the main-thread record, and
 * handing profiling zones to the profiler when a thread ends. A started thread is in the registry
 * while it runs and is out of it once joined.
 */
#include "framework/core/thread.h"

#include "framework/core/event.h"
#include "framework/core/profile_zone.h"
#include "framework/core/profiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

using tessel::thread;
using tessel::make_ref;

namespace {

// Runs until asked to stop, like a worker loop.
class polling_thread : public thread {
public:
    tessel::event wake;
    std::atomic<int> loops{0};
    polling_thread() { wake.create(true); }
    ~polling_thread() override { join(); }
    // Signalling the event wakes a loop blocked in wait, so it rechecks stop_requested and
    // returns.
    void request_stop() override { wake.signal(); }
    void run() override
    {
        // The counter is bumped before each wait, so the test can tell the loop has started at
        // least once.
        while (!stop_requested()) {
            loops.fetch_add(1);
            wake.wait(tessel::wait_forever);
        }
    }
};

}  // namespace

TEST(thread, start_join_and_restart)
{
    std::atomic<int> runs{0};
    thread t;
    t.join();  // never started: nothing happens
    t.run_callable = [&runs](thread&) { runs.fetch_add(1); };
    int registered = tessel::thread_registry_count();
    ASSERT_TRUE(t.start());
    EXPECT_FALSE(t.start());  // already has a handle
    t.join();
    EXPECT_TRUE(t.finished());
    EXPECT_NE(t.os_id(), 0u);
    EXPECT_EQ(runs.load(), 1);
    // The registry count returns to its earlier value, so join removed the thread.
    EXPECT_EQ(tessel::thread_registry_count(), registered);
    EXPECT_FALSE(tessel::thread_registry_contains(&t));

    ASSERT_TRUE(t.start());  // a joined thread can be started again
    t.join();
    EXPECT_EQ(runs.load(), 2);
}

TEST(thread, unnamed_thread_is_named_after_its_address)
{
    thread t;
    ASSERT_TRUE(t.start());
    t.join();
    char expected[32];
    std::snprintf(expected, sizeof expected, "0x%llx", (unsigned long long)(uintptr_t)&t);
    EXPECT_STREQ(t.name().c_str(), expected);
}

TEST(thread, destruction_stops_a_polling_thread)
{
    polling_thread* t = make_ref<polling_thread>().detach();
    t->set_name("poller");
    ASSERT_TRUE(t->start());
    // Waiting for one loop means stop_and_destroy acts on a thread already blocked in wait.
    while (t->loops.load() == 0)
        thread::sleep(1);
    EXPECT_TRUE(tessel::thread_registry_contains(t));
    thread::stop_and_destroy(t);  // must return: request_stop wakes the loop
}

TEST(thread, priority_levels)
{
    struct priority_case {
        int level, clamped;
    };
    // Trace: levels below -3 become 0 rather than -3, levels from -3 to 3 are kept, and levels
    // above 3 become 3.
    const priority_case cases[] = {{-9, 0}, {-4, 0}, {-3, -3}, {0, 0}, {2, 2}, {3, 3}, {7, 3}};
    for (const priority_case& c : cases)
        EXPECT_EQ(tessel::thread_priority_clamp(c.level), c.clamped) << c.level;

    thread never_started;
    EXPECT_FALSE(never_started.set_priority(0));
}

TEST(thread, main_record)
{
    // threads_init registers the main thread under the name "main" with the caller's OS id, and
    // threads_shutdown removes it from the registry.
    tessel::threads_init();
    EXPECT_STREQ(thread::main_thread().name().c_str(), "main");
    EXPECT_EQ(thread::main_thread().os_id(), thread::current_os_id());
    EXPECT_TRUE(tessel::thread_registry_contains(&thread::main_thread()));
    tessel::threads_shutdown();
    EXPECT_FALSE(tessel::thread_registry_contains(&thread::main_thread()));
    EXPECT_GE(tessel::logical_processor_count(), 1);
}

TEST(thread, hands_its_profiling_zones_to_the_profiler_when_it_ends)
{
    // Profiling must be on before the thread starts so that its sleep records a zone. The zone
    // shows up in profiler_events tagged with the thread's name only after the thread has ended
    // and been joined.
    tessel::profiler_start();
    tessel::profiling_level.store(1);
    thread t;
    t.set_name("sleeper");
    t.run_callable = [](thread&) { thread::sleep(1); };
    ASSERT_TRUE(t.start());
    t.join();
    tessel::profiling_level.store(0);
    bool found = false;
    for (const tessel::profiler_event& e : tessel::profiler_events())
        if (e.name && std::string(e.name) == "thread::sleep" && e.thread_name && std::string(e.thread_name) == "sleeper")
            found = true;
    tessel::profiler_shutdown();
    EXPECT_TRUE(found);
}
