#include "framework/core/job_system.h"
#include "framework/core/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tessel;

namespace {

// A private job system with a fixed number of workers, stopped at the end of the test.
struct test_system {
    job_system system;
    explicit test_system(int workers) { system.set_worker_count_override(workers); }
};

struct tree_counters {
    std::atomic<int> runs{0};
    std::atomic<int> completions{0};
    std::atomic<int> order_faults{0};
    int depth = 0;
    job_system* system = nullptr;
};

// One node of a job tree: its completion checks that every child completed first.
struct tree_node {
    tree_counters* counters;
    tree_node* parent;
    int depth;
    std::atomic<int> open_children{0};
};

job* make_tree_job(tree_node* node);

void tree_work(tree_node* node)
{
    tree_counters& c = *node->counters;
    c.runs.fetch_add(1);
    if (node->depth >= c.depth)
        return;
    for (int i = 0; i < 3; ++i) {
        node->open_children.fetch_add(1);
        job* child = make_tree_job(new tree_node{&c, node, node->depth + 1});
        c.system->add(child, i == 0 ? job_not_on_outside_thread : 0);
        child->release();
    }
}

void tree_completion(tree_node* node)
{
    tree_counters& c = *node->counters;
    if (node->open_children.load() != 0)
        c.order_faults.fetch_add(1);
    if (node->parent)
        node->parent->open_children.fetch_sub(1);
    c.completions.fetch_add(1);
    if (node->parent)
        delete node;
}

job* make_tree_job(tree_node* node)
{
    job* j = job::alloc();
    j->work = [node](job&) { tree_work(node); };
    j->completion = [node](job&) { tree_completion(node); };
    return j;
}

}  // namespace

TEST(job_lane, grows_by_half_and_keeps_order)
{
    job_lane lane;
    std::vector<int> sizes;
    std::vector<job*> jobs;
    for (int i = 0; i < 13; ++i) {
        if (lane.count == lane.size)
            sizes.push_back(lane.size);
        job* j = job::alloc();
        jobs.push_back(j);
        // Alternate ends so the ring wraps before it grows.
        if (i % 2)
            lane.push_front(j);
        else
            lane.push_back(j);
    }
    EXPECT_EQ(sizes, (std::vector<int>{0, 1, 2, 3, 4, 6, 9}));
    EXPECT_EQ(lane.size, 13);
    // Fronts in reverse order of pushing, then backs in order.
    for (int i = 11; i >= 1; i -= 2)
        EXPECT_EQ(lane.take(nullptr), jobs[i]);
    for (int i = 0; i < 13; i += 2)
        EXPECT_EQ(lane.take(nullptr), jobs[i]);
    EXPECT_EQ(lane.take(nullptr), nullptr);
    EXPECT_EQ(lane.size, 0);  // reset when emptied, memory kept
    EXPECT_EQ(lane.capacity, 13);
    for (job* j : jobs)
        j->release();
}

TEST(job_lane, take_for_a_waited_job_picks_its_descendant)
{
    job_lane lane;
    job* root = job::alloc();
    job* child = job::alloc();
    job* grandchild = job::alloc();
    job* stranger = job::alloc();
    child->parent = root;
    grandchild->parent = child;
    lane.push_back(stranger);
    lane.push_back(grandchild);
    EXPECT_EQ(lane.take(child), grandchild);
    EXPECT_EQ(lane.take(root), nullptr);  // only the stranger is left
    EXPECT_EQ(lane.take(nullptr), stranger);
    grandchild->parent = child->parent = nullptr;
    for (job* j : {root, child, grandchild, stranger})
        j->release();
}

TEST(job_system, nested_jobs_complete_after_their_children)
{
    for (int workers : {2, 4, 9}) {
        test_system t(workers);
        tree_counters counters;
        counters.depth = 4;
        counters.system = &t.system;
        job_handle handle;
        tree_node root_node{&counters, nullptr, 0};
        job* root = make_tree_job(&root_node);
        handle.attach(root);
        t.system.add(root, 0);
        handle.join();
        const int expected = 1 + 3 + 9 + 27 + 81;
        EXPECT_EQ(counters.runs.load(), expected) << workers;
        EXPECT_EQ(counters.completions.load(), expected);
        EXPECT_EQ(counters.order_faults.load(), 0);
    }
}

TEST(job_system, background_job_with_two_workers_runs_on_the_pool_thread)
{
    test_system t(2);
    std::atomic<int> worker{-1};
    std::atomic<uint64_t> os_id{0};
    job_handle handle;
    future_job::start(
        handle,
        [&](job&) {
            worker = t.system.current_worker_index();
            os_id = thread::current_os_id();
        },
        &t.system, job_background);
    handle.join();
    EXPECT_EQ(worker.load(), 1);
    EXPECT_NE(os_id.load(), thread::current_os_id());
    EXPECT_EQ(t.system.started_worker_count(), 2);
}

TEST(job_system, waiting_for_the_current_job_and_a_done_job_returns)
{
    test_system t(3);
    job* j = job::alloc();
    j->work.bind_lambda([](job& self) { self.wait(); });  // waits for itself from inside
    t.system.add(j, job_run_now);
    EXPECT_TRUE(j->is_done());
    j->wait();  // completed: returns at once
    j->release();
}

TEST(job_system, many_future_jobs_from_several_threads)
{
    test_system t(4);
    std::atomic<int> sum{0};
    auto producer = [&] {
        for (int round = 0; round < 50; ++round) {
            job_handle handles[8];
            for (job_handle& h : handles)
                future_job::start(h, [&](job&) { sum.fetch_add(1); }, &t.system, 0);
        }
    };
    std::thread a(producer), b(producer);
    producer();
    a.join();
    b.join();
    EXPECT_EQ(sum.load(), 3 * 50 * 8);
}

TEST(parallel_for, chunk_sizes)
{
    struct chunk_case {
        int count, parameter, workers, chunk;
    };
    const chunk_case cases[] = {
        {100, 0, 4, 13}, {100, -20, 4, 20}, {10, 32, 4, 32}, {1, 0, 4, 1},
        {0, 0, 4, 1},    {5, -100, 4, 5},   {7, 0, 0, 7},
    };
    for (const chunk_case& c : cases)
        EXPECT_EQ(parallel_for_chunk_size(c.count, c.parameter, c.workers), c.chunk)
            << c.count << " " << c.parameter;
}

TEST(parallel_for, covers_every_index_once)
{
    test_system t(4);
    for (int count : {0, 1, 10, 100, 12345}) {
        std::vector<std::atomic<int>> seen(size_t(count) + 1);
        std::atomic<int> calls{0};
        std::atomic<int> bad_ranges{0};
        int chunk = parallel_for_chunk_size(count, 0, t.system.worker_count());
        parallel_for(
            [&](int first, int end, int worker) {
                calls.fetch_add(1);
                if (end - first != chunk && end != count)
                    bad_ranges.fetch_add(1);
                if (worker < 0 || worker >= t.system.worker_count())
                    bad_ranges.fetch_add(1);
                for (int i = first; i < end; ++i)
                    seen[size_t(i)].fetch_add(1);
            },
            count, 0, &t.system);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(seen[size_t(i)].load(), 1) << count << " " << i;
        EXPECT_EQ(bad_ranges.load(), 0);
        EXPECT_EQ(calls.load(), count == 0 ? 0 : (count + chunk - 1) / chunk);
    }
}

TEST(parallel_for, small_loop_runs_once_on_the_caller)
{
    test_system t(4);
    int calls = 0;
    uint64_t os_id = 0;
    parallel_for(
        [&](int first, int end, int worker) {
            ++calls;
            EXPECT_EQ(first, 0);
            EXPECT_EQ(end, 10);
            EXPECT_EQ(worker, 0);
            os_id = thread::current_os_id();
        },
        10, 32, &t.system);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(os_id, thread::current_os_id());
    EXPECT_EQ(t.system.started_worker_count(), 0);  // no job was added
}

TEST(parallel_for, nested_inside_jobs)
{
    test_system t(4);
    std::atomic<long> total{0};
    job_handle handles[6];
    for (job_handle& h : handles)
        future_job::start(
            h,
            [&](job&) {
                parallel_for(
                    [&](int first, int end, int) {
                        for (int i = first; i < end; ++i)
                            total.fetch_add(i);
                    },
                    1000, 0, &t.system);
            },
            &t.system, 0);
    for (job_handle& h : handles)
        h.join();
    EXPECT_EQ(total.load(), 6L * 999 * 1000 / 2);
}

TEST(job_system, a_wait_inside_a_job_runs_only_its_descendants)
{
    // Two workers, none ever woken: the calling thread does all the work. Jobs go to
    // the workers in turn (1, 0, 1, ...), so the unrelated job lands in the lane the
    // waiting thread searches first, and the child in the other worker's lane.
    test_system t(2);
    std::atomic<int> inside_outer{0};
    std::atomic<int> stranger_ran_inside{0};
    job* stranger = job::alloc();
    stranger->work = [&](job&) {
        if (inside_outer.load())
            stranger_ran_inside.fetch_add(1);
    };
    job* outer = job::alloc();
    outer->work = [&](job&) {
        inside_outer = 1;
        // Added from a thread that runs no job, so it has no parent.
        std::thread([&] { t.system.add(stranger, job_no_wake); }).join();
        job* child = job::alloc();
        t.system.add(child, job_no_wake);
        child->wait();
        child->release();
        inside_outer = 0;
    };
    t.system.add(outer, job_run_now | job_no_wake);
    EXPECT_TRUE(outer->is_done());
    EXPECT_EQ(stranger_ran_inside.load(), 0);
    t.system.wait_for(stranger);
    EXPECT_TRUE(stranger->is_done());
    outer->release();
    stranger->release();
}

TEST(job_system, pool_only_jobs_one_at_a_time_always_find_a_worker)
{
    // Jobs the waiting thread may not run itself: each one needs a worker that is
    // awake or woken. A lost wake-up hangs here.
    for (int workers : {2, 3}) {
        test_system t(workers);
        std::atomic<int> runs{0};
        for (int i = 0; i < 3000; ++i) {
            job_handle handle;
            future_job::start(handle, [&runs](job&) { runs.fetch_add(1); }, &t.system);
            if (i % 500 == 0)
                thread::sleep(2);  // lets the workers fall asleep now and then
        }
        EXPECT_EQ(runs.load(), 3000);
    }
}

TEST(job_system, stopping_runs_pool_only_jobs_added_without_a_wake_up)
{
    std::atomic<int> runs{0};
    {
        test_system t(3);
        for (int i = 0; i < 20; ++i) {
            job* j = job::alloc();
            j->work = [&runs](job&) { runs.fetch_add(1); };
            t.system.add(j, job_not_on_outside_thread | job_no_wake);
            j->release();
        }
    }  // the destructor finishes every job in flight before the workers stop
    EXPECT_EQ(runs.load(), 20);
}

TEST(job_system, two_jobs_added_while_a_worker_searches_both_find_a_worker)
{
    // A worker still looking for work counts as awake, so adding a job wakes nobody.
    // When two arrive meanwhile, the searcher takes one; the other must not wait for it
    // to finish (a long scan once held a quick job, and the main thread waiting for it).
    test_system t(3);
    for (int round = 0; round < 200; ++round) {
        job_handle warm;
        future_job::start(warm, [](job&) {}, &t.system);
        warm.join();  // the worker that ran it now searches for a while before it sleeps
        std::atomic<bool> release{false}, quick_ran{false};
        job_handle slow, quick;
        future_job::start(slow, [&release](job&) {
            while (!release.load())
                thread::sleep(1);
        }, &t.system);
        future_job::start(quick, [&quick_ran](job&) { quick_ran.store(true); }, &t.system);
        for (int waited = 0; !quick_ran.load() && waited < 30000; ++waited)
            thread::sleep(1);
        const bool ran = quick_ran.load();
        release.store(true);
        slow.join();
        quick.join();
        ASSERT_TRUE(ran) << "round " << round;
    }
}
