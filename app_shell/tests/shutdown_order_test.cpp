// main_layout's teardown: the engine unloader finishes its queue (budget releases
// among it) while the scheduler those releases go to still lives.
#include "app_shell/main_layout.h"

#include "configuration/config_set.h"
#include "engines/engine_unloader.h"
#include "framework/core/scheduler.h"
#include "framework/core/thread.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace orvane;
using namespace tessel;

TEST(main_layout_teardown, unloader_queue_runs_before_the_scheduler_goes)
{
    shell_test::temp_folder folder;
    config_set* config = config_set::construct();
    ASSERT_TRUE(config);
    config->add_ref();
    std::atomic<int32_t> tasks_seen{-1};
    {
        main_layout_params p;
        p.config = config;
        strong_ref<main_layout> layout = make_ref<main_layout>(p);
        tessel::scheduler* sched = layout->scheduler.get();
        ASSERT_TRUE(sched);
        strong_ref<scheduler_task> reservation = make_ref<budget_reservation>(budget{1, 1, 0, 0});
        ASSERT_TRUE(sched->admit(reservation.get()));
        ASSERT_EQ(sched->task_count(), 1);
        // Keep the unloader busy so the release is still queued when the teardown starts.
        layout->unloader->post_callback(delegate<void()>([] { thread::sleep(50); }));
        layout->unloader->release_task(reservation);
        layout->unloader->post_callback(
            delegate<void()>([sched, &tasks_seen] { tasks_seen.store(sched->task_count()); }));
    }
    EXPECT_EQ(tasks_seen.load(), 0);
    config_set::release(config);
}

TEST(main_layout_teardown, the_unloader_outlives_its_layout_for_controllers_released_late)
{
    // A game controller whose last reference an engine's thread posted to the main
    // thread goes after its layout, and hands its engines to the unloader it was made
    // with.
    config_set* config = config_set::construct();
    ASSERT_TRUE(config);
    config->add_ref();
    engine_unloader* unloader = nullptr;
    {
        main_layout_params p;
        p.config = config;
        strong_ref<main_layout> layout = make_ref<main_layout>(p);
        unloader = layout->unloader.get();
    }
    bool called = false;
    unloader->post_callback(delegate<void()>([&] { called = true; }));
    EXPECT_TRUE(called);
    config_set::release(config);
}
