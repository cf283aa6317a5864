// The "Scheduler info" lines: one engine game's budget (two engines of 2 threads and
// 512 MB, no pondering) under limits of 8 cores and 4096 MB, and the line of a limit
// of 0.
#include "app_shell/ui_scheduler.h"

#include "framework/core/concurrency_config.h"
#include "framework/core/core_init.h"
#include "framework/core/scheduler.h"
#include "framework/ui/label.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace tessel;

TEST(ui_scheduler, amount_texts)
{
    struct row {
        int32_t used, limit;
        const char* text;
    };
    for (const row& r : {row{2, 8, " 2/8 (25%)"}, row{1024, 4096, " 1024/4096 (25%)"}, row{0, 1, " 0/1 (0%)"},
                         row{1, 3, " 1/3 (33%)"}, row{2, 3, " 2/3 (67%)"}, row{0, 0, " 0/0 (-)"}})
        EXPECT_STREQ(ui_scheduler::amount_text(r.used, r.limit).c_str(), r.text) << r.used << "/" << r.limit;
}

TEST(ui_scheduler, one_engine_game_under_8_cores_and_4096_mb)
{
    core_init();
    {
        strong_ref<concurrency_config> limits = make_ref<concurrency_config>();
        limits->memory_budget.store(4096);
        limits->core_budget.store(8);
        limits->io_core_budget.store(2);
        scheduler s(limits.get());
        // Both engines' hash summed, the larger thread count (no pondering).
        strong_ref<budget_reservation> game = make_ref<budget_reservation>(budget{1024, 2, 0, 0});
        ASSERT_TRUE(s.admit(game.get()));
        strong_ref<ui_scheduler> view = make_ref<ui_scheduler>(&s);
        view->build();
        ASSERT_NE(view->gpu_label, nullptr);
        EXPECT_STREQ(view->tasks_label->text.c_str(), "Active tasks:1");
        EXPECT_STREQ(view->cores_label->text.c_str(), "Cores: 2/8 (25%)");
        EXPECT_STREQ(view->memory_label->text.c_str(), "Memory (MB): 1024/4096 (25%)");
        EXPECT_STREQ(view->io_label->text.c_str(), "IO cores: 0/2 (0%)");
        const budget l = s.limits();
        EXPECT_STREQ(view->gpu_label->text.c_str(),
                     (std::string("GPU:") + ui_scheduler::amount_text(0, l.gpu).c_str()).c_str());
        // The view keeps reading: the game's end shows within a refresh.
        game->release_budget();
        view->update(frame_time{0, 0});
        EXPECT_STREQ(view->tasks_label->text.c_str(), "Active tasks:1");
        view->update(frame_time{ui_scheduler::refresh_interval, 0});
        EXPECT_STREQ(view->tasks_label->text.c_str(), "Active tasks:0");
        EXPECT_STREQ(view->cores_label->text.c_str(), "Cores: 0/8 (0%)");
        view.reset();
        s.shutdown();
    }
    core_shutdown();
}
