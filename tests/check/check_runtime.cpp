// Commands of the runtime layer: calendar conversion and a self-check of the job
// system.
#include "framework/core/core_init.h"
#include "framework/core/date_time.h"
#include "framework/core/job_system.h"
#include "framework/core/parallel_for.h"
#include "tests/check/check.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace check_runtime {

// date UNIX_SECONDS: the UTC calendar time of a Unix time stamp.
int cmd_date(int argc, char** argv)
{
    if (argc != 2)
        return check::fail("usage: date UNIX_SECONDS");
    char* end = nullptr;
    errno = 0;
    long long seconds = std::strtoll(argv[1], &end, 10);
    if (end == argv[1] || *end != 0 || errno == ERANGE)
        return check::fail("not a number: %s", argv[1]);
    tessel::date_time d;
    if (!tessel::date_time::from_unix_seconds(seconds, d))
        return check::fail("no calendar date for %s (1970 to 65535 only)", argv[1]);
    std::printf("%04d-%02d-%02d %02d:%02d:%02d wd=%d\n", d.year, d.month, d.day, d.hour,
                d.minute, d.second, d.weekday);
    return 0;
}

// The job trees of `jobs`: tree r has nodes r * size + k, node k having children
// 2k + 1 and 2k + 2 (heap numbering) down to the given depth.
struct job_forest {
    int depth = 0;
    int tree_size = 0;
    std::unique_ptr<std::atomic<int>[]> runs;
    std::unique_ptr<std::atomic<int>[]> completed;
    std::atomic<int> faults{0};

    int children_of(int k) const { return 2 * k + 2 < tree_size ? 2 : 0; }

    tessel::job* make(int tree, int k)
    {
        tessel::job* j = tessel::job::alloc();
        j->work = [this, tree, k](tessel::job&) { run_node(tree, k); };
        j->completion = [this, tree, k](tessel::job&) { complete_node(tree, k); };
        return j;
    }

    void run_node(int tree, int k)
    {
        runs[size_t(tree) * size_t(tree_size) + size_t(k)].fetch_add(1);
        for (int c = 1; c <= children_of(k); ++c) {
            tessel::job* child = make(tree, 2 * k + c);
            // Alternate the lanes so that both the outside thread and the pool run them.
            tessel::job_system::instance()->add(child, c == 1 ? 0 : tessel::job_not_on_outside_thread);
            child->release();
        }
    }

    // A parent completes only after its children: check they all did.
    void complete_node(int tree, int k)
    {
        size_t base = size_t(tree) * size_t(tree_size);
        for (int c = 1; c <= children_of(k); ++c)
            if (completed[base + size_t(2 * k + c)].load() != 1)
                faults.fetch_add(1);
        if (completed[base + size_t(k)].fetch_add(1) != 0)
            faults.fetch_add(1);
    }
};

// jobs --count N --depth D: N job trees with children D levels deep, then a parallel_for
// over N x tree size indexes; prints "ok" when every job and index ran once and every
// parent completed after its children.
int cmd_jobs(int argc, char** argv)
{
    long count = -1, depth = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        char* end = nullptr;
        long value = std::strtol(argv[i + 1], &end, 10);
        if (end == argv[i + 1] || *end != 0)
            return check::fail("not a number: %s", argv[i + 1]);
        if (std::strcmp(argv[i], "--count") == 0)
            count = value;
        else if (std::strcmp(argv[i], "--depth") == 0)
            depth = value;
        else
            return check::fail("unknown option %s", argv[i]);
    }
    if (argc % 2 == 0 || count < 0 || depth < 0)
        return check::fail("usage: jobs --count N --depth D");
    if (depth > 20 || count * ((2L << depth) - 1) > 20000000L)
        return check::fail("too many jobs: count %ld depth %ld", count, depth);

    job_forest forest;
    forest.depth = int(depth);
    forest.tree_size = int((2L << depth) - 1);
    size_t total = size_t(count) * size_t(forest.tree_size);
    forest.runs.reset(new std::atomic<int>[total]());
    forest.completed.reset(new std::atomic<int>[total]());

    tessel::core_init();
    {
        tessel::job_handle* handles = new tessel::job_handle[size_t(count)];
        for (long r = 0; r < count; ++r) {
            tessel::job* root = forest.make(int(r), 0);
            handles[r].attach(root);
            tessel::job_system::instance()->add(root, 0);
        }
        delete[] handles;  // joins every tree
    }
    std::unique_ptr<std::atomic<int>[]> seen(new std::atomic<int>[total]());
    tessel::parallel_for(
        [&seen](int first, int end, int) {
            for (int i = first; i < end; ++i)
                seen[size_t(i)].fetch_add(1);
        },
        int(total), 0);
    tessel::core_shutdown();

    for (size_t i = 0; i < total; ++i) {
        if (forest.runs[i].load() != 1)
            return check::fail("job %zu ran %d times", i, forest.runs[i].load());
        if (forest.completed[i].load() != 1)
            return check::fail("job %zu completed %d times", i, forest.completed[i].load());
        if (seen[i].load() != 1)
            return check::fail("index %zu visited %d times", i, seen[i].load());
    }
    if (forest.faults.load() != 0)
        return check::fail("%d parents completed before their children", forest.faults.load());
    std::printf("ok\n");
    return 0;
}

CHECK_COMMAND("date", "UNIX_SECONDS", cmd_date);
CHECK_COMMAND("jobs", "--count N --depth D: runs job trees and a parallel_for, prints ok", cmd_jobs);

}  // namespace check_runtime
