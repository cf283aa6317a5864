// Figures of engine management:
//
// - option_sort: sort_strings_nocase on 1750 option names (shuffled, mixed case, many
//   with long shared prefixes as real engines name them), with the heap calls made
//   during the sort counted through the process's malloc (aim: under 1 ms, none).
// - probe vs bare: protocol detection of a UCI engine (detect_engine_protocol: start,
//   "uci", the handshake parsed into an entry, quit and end) against a bare client on
//   the same engine in the same run (engine_process: start, "uci", wait for "uciok",
//   "quit", wait for the end). The difference is what detection adds to the engine's
//   own time. Engines: ORVANE_PROBE_ENGINES (colon-separated), default
//   /usr/games/stockfish:/usr/games/toga2; missing ones are skipped.
#include "dialogs/engine_probe.h"
#include "dialogs/option_name_sort.h"
#include "engines/engine_process.h"
#include "framework/core/event.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace orvane;
using namespace tessel;

// Heap calls counted while `counting` is set (this thread's sort only runs then).
static std::atomic<int64_t> g_heap_calls{0};
static thread_local bool counting = false;

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n)
{
    if (counting)
        g_heap_calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m)
{
    if (counting)
        g_heap_calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n)
{
    if (counting)
        g_heap_calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}

namespace {

std::vector<string> option_names(int32_t count)
{
    static const char* const stems[] = {"Hash", "Threads", "SyzygyPath", "Syzygy Probe Depth", "egtpath syzygy",
                                        "Move Overhead", "UCI_Elo", "uci_chess960", "Contempt", "MultiPV",
                                        "Eval File", "Clear Hash", "Ponder", "Skill Level", "nodestime"};
    std::mt19937 rng(1750);
    std::vector<string> out;
    char buffer[96];
    for (int32_t i = 0; i < count; ++i) {
        const char* stem = stems[rng() % (sizeof stems / sizeof *stems)];
        std::snprintf(buffer, sizeof buffer, "%s %u", stem, unsigned(rng() % 500));
        if (rng() % 3 == 0)
            for (char* c = buffer; *c; ++c)
                if (*c >= 'a' && *c <= 'z')
                    *c = char(*c - 'a' + 'A');
        out.push_back(string(buffer));
    }
    return out;
}

void option_sort(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    const std::vector<string> source = option_names(n);
    std::vector<string> work(source);
    int64_t heap_calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(source.begin(), source.end(), work.begin());  // shared blocks: no heap
        state.ResumeTiming();
        const int64_t before = g_heap_calls.load();
        counting = true;
        sort_strings_nocase(work.data(), n);
        counting = false;
        heap_calls += g_heap_calls.load() - before;
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["heap_calls"] = double(heap_calls);
    state.counters["names"] = n;
}
BENCHMARK(option_sort)->Arg(1750)->Arg(16000)->Unit(benchmark::kMicrosecond);

// The counter itself: a new string's block is one heap call per iteration.
void heap_counter_check(benchmark::State& state)
{
    int64_t heap_calls = 0;
    for (auto _ : state) {
        const int64_t before = g_heap_calls.load();
        counting = true;
        string s("a text long enough for its own block");
        benchmark::DoNotOptimize(s.c_str());
        counting = false;
        heap_calls += g_heap_calls.load() - before;
    }
    state.counters["heap_calls_per_iteration"] = double(heap_calls) / double(state.iterations());
}
BENCHMARK(heap_counter_check);

std::vector<std::string> probe_engines()
{
    const char* list = std::getenv("ORVANE_PROBE_ENGINES");
    std::string text = list ? list : "/usr/games/stockfish:/usr/games/toga2";
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t colon = text.find(':', start);
        std::string one = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!one.empty() && access(one.c_str(), X_OK) == 0)
            out.push_back(one);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return out;
}

void bare_client(benchmark::State& state, std::string program)
{
    for (auto _ : state) {
        engine_process p(false);
        event uciok;
        uciok.create(false);
        p.line_received = delegate<void(text_ref, bool)>([&](text_ref line, bool) {
            if (line.length == 5 && std::string(line.text, 5) == "uciok")
                uciok.signal();
        });
        if (!p.start(string(program.c_str()), string(), array<string>())) {
            state.SkipWithError("engine did not start");
            break;
        }
        p.write_line(text_ref::literal("uci"));
        if (!uciok.wait(10000)) {
            state.SkipWithError("no uciok");
            break;
        }
        p.write_line(text_ref::literal("quit"));
        p.wait_exit(5000);
    }
}

void detection(benchmark::State& state, std::string program)
{
    engine_entry e;
    e.command = string(program.c_str());
    for (auto _ : state) {
        engine_entry r = detect_engine_protocol(e);
        if (r.protocol != protocol_uci) {
            state.SkipWithError("not detected as uci");
            break;
        }
        benchmark::DoNotOptimize(r.options.members.count());
    }
}

const int registered = [] {
    for (const std::string& program : probe_engines()) {
        std::string base = program.substr(program.rfind('/') + 1);
        benchmark::RegisterBenchmark(("bare_client/" + base).c_str(), bare_client, program)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(30)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("detect_protocol/" + base).c_str(), detection, program)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(30)
            ->Repetitions(3);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
