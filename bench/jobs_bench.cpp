// The job system's costs: starting and waiting for one empty job, and parallel_for over
// ten million trivial items on every core against a plain loop (one body that streams
// through memory, one that only computes).
#include "framework/core/core_init.h"
#include "framework/core/job_system.h"
#include "framework/core/parallel_for.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

using namespace tessel;

namespace {

struct core_scope {
    core_scope() { core_init(); }
    ~core_scope() { core_shutdown(); }
};

// One job started and waited for at a time: the latency of a round trip.
void bm_spawn_and_wait_one(benchmark::State& state)
{
    core_scope core;
    job_system& system = *job_system::instance();
    for (auto _ : state) {
        job* j = job::alloc();
        system.add(j, uint16_t(state.range(0)));
        system.wait_for(j);
        j->release();
    }
}
BENCHMARK(bm_spawn_and_wait_one)->Arg(0)->Arg(job_not_on_outside_thread);

// Batches of empty jobs started together, then waited for: the cost per job when the
// workers and the waiting thread share the work.
void bm_spawn_batch(benchmark::State& state)
{
    core_scope core;
    job_system& system = *job_system::instance();
    const int batch = int(state.range(0));
    std::unique_ptr<job*[]> jobs(new job*[size_t(batch)]);
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            jobs[i] = job::alloc();
            system.add(jobs[i], 0);
        }
        for (int i = 0; i < batch; ++i) {
            system.wait_for(jobs[i]);
            jobs[i]->release();
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(bm_spawn_batch)->Arg(1000);

// Children of one parent job: the nested form the engine host and the scheduler use.
void bm_nested_children(benchmark::State& state)
{
    core_scope core;
    job_system& system = *job_system::instance();
    const int children = int(state.range(0));
    for (auto _ : state) {
        job* parent = job::alloc();
        parent->work = [children, &system](job&) {
            for (int i = 0; i < children; ++i) {
                job* child = job::alloc();
                system.add(child, 0);
                child->release();
            }
        };
        system.add(parent, 0);
        system.wait_for(parent);
        parent->release();
    }
    state.SetItemsProcessed(state.iterations() * children);
}
BENCHMARK(bm_nested_children)->Arg(1000);

constexpr int k_items = 10000000;

void bm_plain_loop(benchmark::State& state)
{
    std::unique_ptr<uint32_t[]> data(new uint32_t[k_items]());
    for (auto _ : state) {
        for (int i = 0; i < k_items; ++i)
            data[i] = data[i] * 3u + uint32_t(i);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetItemsProcessed(state.iterations() * k_items);
}
BENCHMARK(bm_plain_loop)->Unit(benchmark::kMillisecond);

void bm_parallel_for(benchmark::State& state)
{
    core_scope core;
    std::unique_ptr<uint32_t[]> data(new uint32_t[k_items]());
    uint32_t* d = data.get();
    parallel_for_body body = [d](int first, int end, int) {
        for (int i = first; i < end; ++i)
            d[i] = d[i] * 3u + uint32_t(i);
    };
    for (auto _ : state) {
        parallel_for(body, k_items, int(state.range(0)));
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * k_items);
}
BENCHMARK(bm_parallel_for)->Arg(0)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same comparison with a body that only computes, so memory bandwidth does not cap
// the speed-up.
uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
}

void bm_plain_loop_compute(benchmark::State& state)
{
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int i = 0; i < k_items; ++i)
            sum += mix(uint64_t(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_items);
}
BENCHMARK(bm_plain_loop_compute)->Unit(benchmark::kMillisecond);

void bm_parallel_for_compute(benchmark::State& state)
{
    core_scope core;
    std::atomic<uint64_t> total{0};
    parallel_for_body body = [&total](int first, int end, int) {
        uint64_t sum = 0;
        for (int i = first; i < end; ++i)
            sum += mix(uint64_t(i));
        total.fetch_add(sum, std::memory_order_relaxed);
    };
    for (auto _ : state) {
        parallel_for(body, k_items, 0);
        benchmark::DoNotOptimize(total.load());
    }
    state.SetItemsProcessed(state.iterations() * k_items);
}
BENCHMARK(bm_parallel_for_compute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
