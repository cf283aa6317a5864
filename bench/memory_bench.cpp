// The memory layer's hot paths: a pooled item against a counted heap block, scratch
// buffers, the uncontended locks and locking a weak reference.
#include "framework/core/heap.h"
#include "framework/core/object_pool.h"
#include "framework/core/ref_counted.h"
#include "framework/core/rw_mutex.h"
#include "framework/core/scratch_arena.h"
#include "framework/core/spin_lock.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tessel;

static void pool_alloc_free(benchmark::State& state)
{
    object_pool pool("bench_item", 64, 16);
    // All items are allocated before any is freed, so with 4096 that many items are live at once.
    // They are freed in the order they were allocated.
    std::vector<void*> items(size_t(state.range(0)));
    for (auto _ : state) {
        for (auto& p : items)
            p = pool.alloc();
        for (auto* p : items)
            pool::free_object(p);
    }
    // One item counts as one alloc and free pair.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(pool_alloc_free)->Arg(1)->Arg(64)->Arg(4096);

static void heap_alloc_free(benchmark::State& state)
{
    // The same pattern and item counts as the pool benchmark, using 64-byte heap blocks, so the
    // two rates compare directly.
    std::vector<void*> items(size_t(state.range(0)));
    for (auto _ : state) {
        for (auto& p : items)
            p = mem_alloc(64);
        for (auto* p : items)
            mem_free(p);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(heap_alloc_free)->Arg(1)->Arg(64)->Arg(4096);

static void scratch_alloc_free(benchmark::State& state)
{
    for (auto _ : state) {
        void* a = scratch_realloc(nullptr, 200, 8);
        void* b = scratch_realloc(nullptr, 300, 16);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        // Freed in reverse order of allocation, each with the alignment it was requested with.
        scratch_free(b, 16);
        scratch_free(a, 8);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(scratch_alloc_free);

static void spin_lock_uncontended(benchmark::State& state)
{
    spin_lock lock;
    for (auto _ : state) {
        // The guard unlocks at the end of each iteration. ClobberMemory acts as a compiler
        // barrier, keeping the empty critical section from being folded away.
        spin_lock::scoped_lock guard(lock);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(spin_lock_uncontended);

static void rw_mutex_read_uncontended(benchmark::State& state)
{
    rw_mutex m;
    for (auto _ : state) {
        rw_mutex::read_lock guard(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(rw_mutex_read_uncontended);

namespace {
class bench_object : public ref_counted {
public:
    TESSEL_POOLED_CLASS("bench_object", 16);
};
}  // namespace

static void weak_ref_lock(benchmark::State& state)
{
    // The strong reference keeps the object alive through the whole loop, so every lock succeeds.
    // The returned reference is dropped at the end of each iteration, so the count goes up and
    // back down each time.
    strong_ref<bench_object> object = make_ref<bench_object>();
    weak_ref weak(object.get());
    for (auto _ : state) {
        strong_ref<ref_counted> locked = weak.lock();
        benchmark::DoNotOptimize(locked.get());
    }
}
BENCHMARK(weak_ref_lock);
