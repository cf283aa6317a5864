/*
 * Tests scoped profiling zones: a zone records a begin event and, on end or destruction, an end
 * event with a null name, into the current thread's zone stack or, when the thread has none, into
 * a process-wide one, and only when its level is at most profiling_level. It also covers built
 * names, suspension, the profiled read lock and how a stack's events move to the profiler.
 */
#include "framework/core/profile_zone.h"
#include "framework/core/profiler.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/thread.h"
#include "framework/core/thread_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace tessel;

namespace {

// Runs with the given profiling level and leaves level 0 and empty stacks behind.
class profiling : public testing::Test {
protected:
    // Restores level 0, stops the profiler and frees the stack a test gave this thread, so no test
    // sees another's events.
    void TearDown() override
    {
        profiling_level = 0;
        profiler_shutdown();
        zone_stack_release(current_thread_state().zones);
        current_thread_state().zones = nullptr;
    }
    static int32_t process_events() { return process_zone_stack().recorded.count; }
};

}  // namespace

TEST_F(profiling, level_zero_records_nothing)
{
    zone_stack* own = zone_stack_create(nullptr);
    // Runs once with a stack of the thread's own and once with null, where zones would go to the
    // process-wide stack; at level 0 neither may gain events.
    for (zone_stack* stack : {own, static_cast<zone_stack*>(nullptr)}) {
        current_thread_state().zones = stack;
        int32_t before = process_events();
        {
            profile_zone a(1, "sleep");
            profile_zone b;
            b.begin9("job_system::add");
            b.begin_built("vfs_file::open", "x.txt");
            EXPECT_FALSE(a.counts() || b.counts());
            b.end();
        }
        EXPECT_EQ(own->recorded.count, 0);
        EXPECT_EQ(process_events(), before);
    }
    // The loop left null in place; putting the own stack back lets TearDown release it.
    current_thread_state().zones = own;
}

TEST_F(profiling, zones_up_to_the_level_record_begin_and_end)
{
    profiling_level = 2;
    current_thread_state().zones = zone_stack_create(nullptr);
    zone_stack* own = profile_zone::thread_stack();
    {
        // At level 2 the level-1 zone and the begin2 zone record and the level-9 one does not, so
        // the events are outer begin, inner begin, inner end, outer end.
        profile_zone outer(1, "app_base::run [frame]");
        profile_zone fine(9, "event::signal");
        profile_zone inner;
        inner.begin2("file::open");
        inner.end();
        inner.end();  // a second end records nothing
    }
    ASSERT_EQ(own->recorded.count, 4);
    EXPECT_STREQ(own->recorded[0].name, "app_base::run [frame]");
    EXPECT_STREQ(own->recorded[1].name, "file::open");
    EXPECT_EQ(own->recorded[2].name, nullptr);
    EXPECT_EQ(own->recorded[3].name, nullptr);
    EXPECT_LE(own->recorded[0].clock, own->recorded[3].clock);
}

TEST_F(profiling, thread_without_a_stack_uses_the_process_wide_one)
{
    profiling_level = 1;
    int32_t before = process_events();
    std::thread t([] {
        profile_zone z(1, "wait for job");
        // A std::thread starts with no stack of its own, so its begin and end both land in the
        // process-wide stack: two events.
        EXPECT_EQ(profile_zone::thread_stack(), nullptr);
    });
    t.join();
    EXPECT_EQ(process_events(), before + 2);
}

TEST_F(profiling, built_names_are_interned_once)
{
    profiling_level = 2;
    current_thread_state().zones = zone_stack_create(nullptr);
    zone_stack* own = profile_zone::thread_stack();
    char text[] = "pieces/a.svg";
    {
        profile_zone a;
        a.begin_built("vfs_file::open", text);
    }
    // Overwriting the buffer after the first zone leaves its recorded name intact, so begin_built
    // does not keep a pointer to the caller's text.
    std::strcpy(text, "other");
    {
        profile_zone b;
        b.begin_built("vfs_file::open", "pieces/a.svg");
    }
    ASSERT_EQ(own->recorded.count, 4);
    EXPECT_STREQ(own->recorded[0].name, "vfs_file::open pieces/a.svg");
    // Events 0 and 2 are the two begins; equal pointers show the second begin_built reused the
    // first interned string.
    EXPECT_EQ(own->recorded[0].name, own->recorded[2].name);
}

TEST_F(profiling, suspended_thread_records_nothing)
{
    profiling_level = 9;
    current_thread_state().zones = zone_stack_create(nullptr);
    // Level 9 would record this zone, so the empty stack afterwards comes from the suspension
    // alone.
    profiler_suspend();
    {
        profile_zone z(1, "sleep");
    }
    profiler_resume();
    EXPECT_EQ(profile_zone::thread_stack()->recorded.count, 0);
}

TEST_F(profiling, profiled_read_lock_records_two_zones)
{
    profiling_level = 2;
    current_thread_state().zones = zone_stack_create(nullptr);
    rw_mutex m;
    {
        rw_mutex::read_lock_profiled guard(m);
        // One reader holding the lock shows as 1 in the raw word and 0 once released; the guard
        // records a lock zone and an unlock zone, begin and end each, so four events.
        EXPECT_EQ(m.raw_word(), 1u);
    }
    EXPECT_EQ(m.raw_word(), 0u);
    auto& events = profile_zone::thread_stack()->recorded;
    ASSERT_EQ(events.count, 4);
    EXPECT_STREQ(events[0].name, "read_mutex_lock_profile [lock]");
    EXPECT_STREQ(events[2].name, "read_mutex_lock_profile [unlock]");
}

TEST_F(profiling, ending_thread_hands_its_events_over_under_its_name)
{
    profiling_level = 1;
    thread owner;
    owner.set_name("worker");
    zone_stack* stack = zone_stack_create(&owner);
    current_thread_state().zones = stack;
    {
        profile_zone z(1, "sleep");
    }
    profiler_take_stack(stack);  // not running: nothing collected, nothing moved
    EXPECT_EQ(stack->recorded.count, 2);
    EXPECT_EQ(profiler_events().count, 0);

    profiler_start();
    EXPECT_TRUE(profiler_running());
    // Once running, taking the stack moves its two events from recorded to taken and adds them to
    // the profiler's list, tagged with the owning thread's name.
    profiler_take_stack(stack);
    EXPECT_EQ(stack->recorded.count, 0);
    EXPECT_EQ(stack->taken.count, 2);
    const array<profiler_event>& events = profiler_events();
    ASSERT_EQ(events.count, 2);
    EXPECT_STREQ(events[0].name, "sleep");
    EXPECT_STREQ(events[0].thread_name, "worker");
    EXPECT_EQ(events[1].name, nullptr);
    profiler_shutdown();
    EXPECT_FALSE(profiler_running());
}
