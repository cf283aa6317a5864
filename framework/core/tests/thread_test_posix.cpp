// Linux shows thread names in /proc; the kernel keeps 15 bytes of each.
#include "framework/core/thread.h"

#include "framework/core/event.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

using tessel::thread;

namespace {

// Shared by both workers: each bumps running and then blocks on release, so both threads stay
// alive until the test has read their names.
struct gate {
    tessel::event release;
    std::atomic<int> running{0};
};

void wait_at_gate(gate* g)
{
    g->running.fetch_add(1);
    g->release.wait(tessel::wait_forever);
}

// Reads the name the kernel holds for one thread of this process; if the file cannot be opened the
// result is empty.
std::string task_name(uint64_t os_id)
{
    std::ifstream in("/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(os_id) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

TEST(thread, names_are_visible_to_the_system)
{
    gate g;
    ASSERT_TRUE(g.release.create(false));
    thread named, long_named;
    named.set_name("job thread 3");
    long_named.set_name("a very long thread name indeed");
    named.run_callable = [&g](thread&) { wait_at_gate(&g); };
    long_named.run_callable = [&g](thread&) { wait_at_gate(&g); };
    ASSERT_TRUE(named.start());
    ASSERT_TRUE(long_named.start());
    // Both workers must be inside the gate and report a nonzero os_id before /proc is read, or the
    // lookup could miss them.
    while (g.running.load() < 2 || named.os_id() == 0 || long_named.os_id() == 0)
        thread::sleep(1);
    EXPECT_EQ(task_name(named.os_id()), "job thread 3");
    EXPECT_EQ(task_name(long_named.os_id()), "a very long thr");
    EXPECT_FALSE(named.set_priority(1));  // raising needs privileges here
    EXPECT_TRUE(named.set_priority(-1));
    g.release.signal();
    named.join();
    long_named.join();
}
