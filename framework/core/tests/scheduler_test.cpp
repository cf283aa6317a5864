#include "framework/core/scheduler.h"

#include "framework/core/concurrency_config.h"
#include "framework/core/core_init.h"
#include "framework/core/job_system.h"
#include "framework/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tessel;

namespace {

strong_ref<concurrency_config> make_config(int32_t memory, int32_t cores, int32_t io_cores)
{
    strong_ref<concurrency_config> config = make_ref<concurrency_config>();
    config->memory_budget = memory;
    config->core_budget = cores;
    config->io_core_budget = io_cores;
    return config;
}

// A scheduler with the usual limits (1024 MB, 4 cores, 2 IO cores, GPU 1) over a
// private job system of two workers. Members go in reverse order: the scheduler
// shuts down before the job system stops.
struct fixture {
    job_system jobs;
    strong_ref<concurrency_config> config = make_config(1024, 4, 2);
    scheduler sched{config.get(), &jobs};

    fixture() { jobs.set_worker_count_override(2); }
};

// Runs until opened (or cancelled); counts its runs and remembers the thread.
struct gate_task : scheduler_task {
    explicit gate_task(const budget& request, bool result = true) : scheduler_task(request), result(result) {}
    ~gate_task() override { destroyed_flag && (*destroyed_flag = 1); }

    bool run() override
    {
        started.fetch_add(1);
        thread_id = thread::current_os_id();
        while (!open.load() && !cancel_requested())
            thread::sleep(1);
        saw_cancel.store(cancel_requested() ? 1 : 0);
        runs.fetch_add(1);
        return result;
    }

    bool result;
    std::atomic<int> open{0};
    std::atomic<int> started{0};
    std::atomic<int> runs{0};
    std::atomic<int> saw_cancel{0};
    std::atomic<uint64_t> thread_id{0};
    std::atomic<int>* destroyed_flag = nullptr;
};

void wait_until(const std::atomic<int>& value, int at_least)
{
    while (value.load() < at_least)
        thread::sleep(1);
}

}  // namespace

// Reservations hold their budget without a job, so a table of steps shows admission
// exactly: each step admits or releases one numbered reservation and checks the result.
TEST(scheduler, admits_and_refuses_against_each_limit)
{
    struct step {
        const char* what;
        bool admit;  // else release
        int slot;
        budget request;
        bool admitted;
    };
    const step steps[] = {
        {"memory and cores: first half", true, 0, {512, 2, 0, 0}, true},
        {"memory and cores: second half", true, 1, {512, 2, 0, 0}, true},
        {"memory and cores: third is over", true, 2, {512, 2, 0, 0}, false},
        {"released one", false, 1, {}, true},
        {"admitted again after the release", true, 2, {512, 2, 0, 0}, true},
        {"nothing left but an empty request fits", true, 3, {0, 0, 0, 0}, true},
        {"one more core is over", true, 4, {0, 1, 0, 0}, false},
        {"one more MB is over", true, 4, {1, 0, 0, 0}, false},
        {"IO cores up to the limit", true, 5, {0, 0, 2, 0}, true},
        {"IO cores over", true, 6, {0, 0, 1, 0}, false},
        {"GPU free", true, 7, {0, 0, 0, 1}, true},
        {"second GPU user", true, 8, {0, 0, 0, 1}, false},
        {"released the GPU", false, 7, {}, true},
        {"GPU free again", true, 8, {0, 0, 0, 1}, true},
        {"huge request cannot wrap round", true, 9, {INT32_MAX, 0, 0, 0}, false},
        {"negative-sum request still counted", true, 9, {0, INT32_MAX, INT32_MAX, 0}, false},
    };
    fixture f;
    strong_ref<budget_reservation> slots[10];
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.admit) {
            slots[s.slot] = make_ref<budget_reservation>(s.request);
            EXPECT_EQ(f.sched.admit(slots[s.slot].get()), s.admitted);
            EXPECT_EQ(slots[s.slot]->owner(), s.admitted ? &f.sched : nullptr);
        } else {
            slots[s.slot]->release_budget();
            EXPECT_EQ(slots[s.slot]->owner(), nullptr);
        }
    }
    EXPECT_EQ(f.sched.used(), (budget{1024, 4, 2, 1}));
    EXPECT_EQ(f.sched.task_count(), 5);
    EXPECT_EQ(f.jobs.started_worker_count(), 0);  // reservations start no job
    EXPECT_EQ(slots[0]->current_job(), nullptr);

    EXPECT_FALSE(f.sched.admit(nullptr));
    EXPECT_TRUE(f.sched.fits_limits({1024, 4, 2, 1}));
    EXPECT_FALSE(f.sched.fits_limits({1025, 0, 0, 0}));
    EXPECT_FALSE(f.sched.fits_limits({0, 0, 0, 2}));
    EXPECT_FALSE(f.sched.fits_now({1, 0, 0, 0}));
}

TEST(scheduler, lowered_limits_leave_running_tasks_alone)
{
    fixture f;
    strong_ref<gate_task> task = make_ref<gate_task>(budget{800, 3, 0, 0});
    ASSERT_TRUE(f.sched.admit(task.get()));
    EXPECT_FALSE(f.sched.over_limits());

    f.config->memory_budget = 512;
    EXPECT_FALSE(f.sched.over_limits());  // the record is read only by update_limits
    f.sched.update_limits();
    EXPECT_EQ(f.sched.limits(), (budget{512, 4, 2, 1}));
    EXPECT_TRUE(f.sched.over_limits());
    EXPECT_FALSE(f.sched.fits_now({0, 0, 0, 0}));
    EXPECT_EQ(task->saw_cancel.load(), 0);
    EXPECT_EQ(f.sched.task_count(), 1);

    task->open = 1;
    task->current_job()->wait();
    EXPECT_FALSE(f.sched.over_limits());
}

TEST(scheduler, admitted_tasks_run_on_job_threads_and_free_their_budget)
{
    fixture f;
    strong_ref<gate_task> a = make_ref<gate_task>(budget{512, 2, 0, 0}, true);
    strong_ref<gate_task> b = make_ref<gate_task>(budget{512, 2, 0, 0}, false);
    ASSERT_TRUE(f.sched.admit(a.get()));
    ASSERT_TRUE(f.sched.admit(b.get()));
    wait_until(a->started, 1);
    EXPECT_NE(a->thread_id.load(), thread::current_os_id());
    EXPECT_EQ(f.sched.used(), (budget{1024, 4, 0, 0}));

    // The budget comes back as soon as run returns, without anybody releasing it.
    a->open = 1;
    a->current_job()->wait();
    EXPECT_EQ(a->owner(), nullptr);
    EXPECT_TRUE(a->run_result());
    EXPECT_EQ(f.sched.used(), (budget{512, 2, 0, 0}));

    b->open = 1;
    b->release_budget();  // waits for the job
    EXPECT_EQ(b->runs.load(), 1);
    EXPECT_FALSE(b->run_result());
    EXPECT_EQ(f.sched.task_count(), 0);
    EXPECT_EQ(a->runs.load(), 1);
}

TEST(scheduler, admitting_a_running_task_cancels_and_restarts_it)
{
    fixture f;
    strong_ref<gate_task> task = make_ref<gate_task>(budget{1024, 4, 2, 1});
    ASSERT_TRUE(f.sched.admit(task.get()));
    wait_until(task->started, 1);
    // The task's own budget fills every limit; it is taken off the list before the
    // new admission sums.
    ASSERT_TRUE(f.sched.admit(task.get()));
    EXPECT_EQ(task->runs.load(), 1);
    EXPECT_EQ(task->saw_cancel.load(), 1);
    EXPECT_EQ(f.sched.task_count(), 1);

    wait_until(task->started, 2);
    EXPECT_FALSE(task->cancel_requested());
    task->open = 1;
    task->release_budget();
    EXPECT_EQ(task->runs.load(), 2);
    EXPECT_EQ(task->saw_cancel.load(), 0);
}

TEST(scheduler, a_task_whose_job_holds_the_last_reference_dies_after_its_run)
{
    fixture f;
    std::atomic<int> destroyed{0};
    gate_task* task = make_ref<gate_task>(budget{1, 1, 0, 0}).detach();
    task->destroyed_flag = &destroyed;
    ASSERT_TRUE(f.sched.admit(task));
    wait_until(task->started, 1);
    task->open = 1;
    task->release();  // the list and the job still hold it
    wait_until(destroyed, 1);
    EXPECT_EQ(f.sched.task_count(), 0);
    EXPECT_EQ(f.sched.used(), (budget{}));
}

TEST(scheduler, dispatch_admits_queued_tasks_in_order_until_one_does_not_fit)
{
    fixture f;
    f.sched.dispatch_pending();  // an empty queue: nothing happens
    EXPECT_EQ(f.sched.task_count(), 0);

    // Seven entries wrap round and grow the ring more than once.
    const budget requests[] = {{300, 1, 0, 0}, {300, 1, 0, 0}, {300, 1, 0, 0}, {300, 1, 0, 0},
                               {100, 0, 0, 0}, {0, 0, 0, 1},  {0, 0, 0, 1}};
    std::vector<strong_ref<budget_reservation>> tasks;
    for (const budget& r : requests) {
        tasks.push_back(make_ref<budget_reservation>(r));
        f.sched.queue(tasks.back().get());
    }
    EXPECT_EQ(f.sched.pending_count(), 7);
    f.sched.dispatch_pending();
    // The fourth 300 MB does not fit and holds back the small ones behind it.
    EXPECT_EQ(f.sched.task_count(), 3);
    EXPECT_EQ(f.sched.pending_count(), 4);
    EXPECT_EQ(tasks[4]->owner(), nullptr);

    tasks[0]->release_budget();
    f.sched.dispatch_pending();
    // The fourth, the 100 MB one and the first GPU user; the second GPU user waits.
    EXPECT_EQ(f.sched.task_count(), 5);
    EXPECT_EQ(f.sched.pending_count(), 1);
    EXPECT_EQ(tasks[5]->owner(), &f.sched);
    EXPECT_EQ(tasks[6]->owner(), nullptr);

    f.sched.dispatch_pending();  // still no room: nothing changes
    EXPECT_EQ(f.sched.pending_count(), 1);
    tasks[5]->release_budget();
    f.sched.dispatch_pending();
    EXPECT_EQ(tasks[6]->owner(), &f.sched);
    EXPECT_EQ(f.sched.pending_count(), 0);

    // A task queued after the ring emptied is admitted as usual; one left in the queue
    // loses the queue's reference at shutdown.
    strong_ref<budget_reservation> late = make_ref<budget_reservation>(budget{0, 0, 0, 1});
    f.sched.queue(late.get());
    f.sched.dispatch_pending();
    EXPECT_EQ(late->owner(), nullptr);
    EXPECT_EQ(f.sched.pending_count(), 1);
    // The queue's reference goes at shutdown.
    EXPECT_EQ(late->strong_count(), 2);
    f.sched.shutdown();
    EXPECT_EQ(late->strong_count(), 1);
}

TEST(scheduler, shutdown_cancels_waits_and_lets_the_record_go)
{
    std::atomic<int> writes{0};
    fixture f;
    f.config->write_file.bind_lambda([&writes](concurrency_config&) { writes.fetch_add(1); });
    strong_ref<gate_task> running = make_ref<gate_task>(budget{100, 1, 0, 0});
    strong_ref<budget_reservation> held = make_ref<budget_reservation>(budget{100, 1, 0, 0});
    ASSERT_TRUE(f.sched.admit(running.get()));
    ASSERT_TRUE(f.sched.admit(held.get()));
    wait_until(running->started, 1);
    EXPECT_EQ(f.config->strong_count(), 2);

    f.sched.shutdown();
    EXPECT_EQ(running->saw_cancel.load(), 1);
    EXPECT_EQ(running->runs.load(), 1);
    EXPECT_EQ(running->owner(), nullptr);
    EXPECT_EQ(held->owner(), nullptr);
    EXPECT_EQ(running->strong_count(), 1);
    EXPECT_EQ(f.sched.task_count(), 0);
    EXPECT_EQ(f.config->strong_count(), 1);
    EXPECT_FALSE(f.sched.admit(held.get()));
    f.sched.shutdown();  // a second shutdown finds nothing to do

    // The record's last release writes a pending save, once.
    f.config->mark_dirty();
    EXPECT_EQ(writes.load(), 0);
    concurrency_config::release(f.config.detach());
    EXPECT_EQ(writes.load(), 1);
}

TEST(scheduler, tasks_run_on_the_process_job_system_and_admission_knows_the_main_thread)
{
    core_init();
    {
        strong_ref<concurrency_config> config = make_config(64, 1, 1);
        scheduler sched(config.get());
        EXPECT_TRUE(scheduler::on_main_thread());
        bool elsewhere = true;
        std::thread([&elsewhere] { elsewhere = scheduler::on_main_thread(); }).join();
        EXPECT_FALSE(elsewhere);

        strong_ref<gate_task> task = make_ref<gate_task>(budget{64, 1, 1, 0});
        task->open = 1;
        ASSERT_TRUE(sched.admit(task.get()));
        task->release_budget();
        EXPECT_EQ(task->runs.load(), 1);
        EXPECT_NE(task->thread_id.load(), thread::current_os_id());
    }
    core_shutdown();
}
