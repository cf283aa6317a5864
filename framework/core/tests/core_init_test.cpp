/*
 * Drives core start-up and shutdown with hooks that append a step name to g_steps, so the tests
 * can check the order in which other layers are reached. core_init and core_shutdown are counted:
 * only the first take builds, and only the matching last release tears down. draw_init also takes
 * the core. Each test restores default hooks at the end because core_hooks() is shared by the
 * whole process.
 */
#include "framework/core/core_init.h"

#include "framework/core/job_system.h"
#include "framework/core/logger.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessel;

namespace {

std::vector<std::string> g_steps;

// Records the order in which start-up and shutdown reach the hooks of other layers.
void install_recording_hooks()
{
    core_service_hooks& h = core_hooks();
    h.current_folder_lock_create = [] { g_steps.push_back("folder lock"); };
    h.application_folder_init = [] { g_steps.push_back("application folder"); };
    h.config_variables_create = [] { g_steps.push_back("config"); };
    h.vfs_create = [] { g_steps.push_back("vfs"); };
    h.vfs_destroy = [] { g_steps.push_back("~vfs"); };
    h.config_variables_destroy = [] { g_steps.push_back("~config"); };
    h.application_folder_free = [] { g_steps.push_back("~application folder"); };
    h.current_folder_lock_destroy = [] { g_steps.push_back("~folder lock"); };
    h.colour_tables_build = [] { g_steps.push_back("colour tables"); };
}

struct log_recorder {
    std::vector<std::string> messages;
    void receive(int, text_ref m) { messages.emplace_back(m.text, size_t(m.length)); }
};

}  // namespace

TEST(core_init, nested_takes_build_once_and_tear_down_in_order)
{
    g_steps.clear();
    install_recording_hooks();
    core_init();
    ASSERT_TRUE(core_is_up());
    EXPECT_EQ(g_steps, (std::vector<std::string>{"folder lock", "application folder", "config", "vfs"}));
    core_init();
    EXPECT_EQ(g_steps.size(), 4u);  // the second take does nothing

    log_recorder log;
    log_callback callback;
    callback.bind_method<&log_recorder::receive>(&log);
    // The callback is added after start-up, so the only message it captures is the one logged
    // during the final shutdown.
    logger::instance()->add_callback(callback);

    core_shutdown();
    // One take remains, so this first release leaves the core and its services up.
    EXPECT_TRUE(core_is_up());
    ASSERT_NE(logger::instance(), nullptr);
    ASSERT_NE(job_system::instance(), nullptr);
    EXPECT_STREQ(thread::main_thread().name().c_str(), "main");

    // The services work while the core is up: a job runs on the process-wide system.
    std::atomic<int> ran{0};
    {
        job_handle handle;
        future_job::start(handle, [&ran](job&) { ran = 1; });
    }
    // This check relies on the job having finished by the time handle is destroyed at the end of
    // its scope.
    EXPECT_EQ(ran.load(), 1);

    g_steps.clear();
    core_shutdown();
    EXPECT_FALSE(core_is_up());
    EXPECT_EQ(logger::instance(), nullptr);
    EXPECT_EQ(job_system::instance(), nullptr);
    // Teardown calls the counterparts of the start-up hooks in reverse order.
    EXPECT_EQ(g_steps, (std::vector<std::string>{"~vfs", "~config", "~application folder", "~folder lock"}));
    EXPECT_EQ(log.messages, std::vector<std::string>{"shutting down core"});
    core_hooks() = core_service_hooks();
}

TEST(core_init, draw_layer_holds_the_core)
{
    g_steps.clear();
    install_recording_hooks();
    draw_init();
    EXPECT_TRUE(core_is_up());
    // draw_init builds the colour tables after bringing up the core, so they are its last step.
    EXPECT_EQ(g_steps.back(), "colour tables");
    core_init();
    draw_shutdown();
    EXPECT_TRUE(core_is_up());  // the core stays up until its own release
    core_shutdown();
    EXPECT_FALSE(core_is_up());

    draw_init();  // a second round starts everything again
    EXPECT_TRUE(core_is_up());
    draw_shutdown();
    EXPECT_FALSE(core_is_up());
    core_hooks() = core_service_hooks();
}
