// Speed of the string hash and of string_builder formatting.
#include "framework/core/string.h"
#include "framework/core/string_builder.h"
#include "framework/core/text_ref.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace tessel;

static void bm_hash_bytes(benchmark::State& state)
{
    // The 'k' fill is overwritten at once: byte i becomes 'a' + (i * 7) % 26. For example, i = 1
    // gives 'h' and i = 4 gives 28 % 26 = 2, so 'c'. This gives a non-uniform buffer of the
    // requested length.
    std::string text(size_t(state.range(0)), 'k');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i * 7 % 26);
    for (auto _ : state)
        benchmark::DoNotOptimize(hash_bytes(text.data(), int32_t(text.size())));
    // Bytes reported are iterations times the buffer length, so the output reads as hash
    // throughput for each size from 4 to 65536.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(bm_hash_bytes)->Arg(4)->Arg(16)->Arg(64)->Arg(1024)->Arg(65536);

// A string's hash after a change: what a map lookup by a fresh string key pays.
static void bm_string_hash_fresh(benchmark::State& state)
{
    string key = "config/engines.json.gz";
    for (auto _ : state) {
        // Appending and then erasing one character leaves the 22-character key unchanged in length
        // and content after each iteration, yet every hash() call follows a change to the string.
        key.append_char('x');
        benchmark::DoNotOptimize(key.hash());
        key.erase(key.length() - 1, 1);
    }
}
BENCHMARK(bm_string_hash_fresh);

static void bm_builder_engine_line(benchmark::State& state)
{
    string_builder b;
    int64_t nodes = 1234567890;
    for (auto _ : state) {
        // The 64-bit arguments use the %I64d and %I64u prefixes here, where the snprintf version
        // below uses %lld and %llu for the same values.
        b.printf("info depth %d seldepth %d score cp %d nodes %I64d nps %I64u time %d pv %s", 24, 38, -17,
                 nodes, uint64_t(2500000), 4937, "e2e4 e7e5 g1f3 b8c6 f1b5");
        benchmark::DoNotOptimize(b.c_str());
    }
}
BENCHMARK(bm_builder_engine_line);

// The C library on the same line (with standard size prefixes), for comparison.
static void bm_snprintf_engine_line(benchmark::State& state)
{
    // 256 bytes hold the whole line; snprintf would truncate anything longer instead of
    // overrunning.
    char out[256];
    long long nodes = 1234567890;
    for (auto _ : state) {
        std::snprintf(out, sizeof out, "info depth %d seldepth %d score cp %d nodes %lld nps %llu time %d pv %s", 24,
                      38, -17, nodes, 2500000ull, 4937, "e2e4 e7e5 g1f3 b8c6 f1b5");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(bm_snprintf_engine_line);

static void bm_builder_floats(benchmark::State& state)
{
    string_builder b;
    double score = 0.4375;
    for (auto _ : state) {
        b.printf("%.2f %.1f%% %g", score, score * 100, score / 3);
        benchmark::DoNotOptimize(b.c_str());
    }
}
BENCHMARK(bm_builder_floats);

static void bm_builder_appends(benchmark::State& state)
{
    string piece = "Nf3 ";
    for (auto _ : state) {
        // The builder is created inside the loop, so each iteration measures growth from empty.
        // 500 appends of the 4-byte piece give the 2000 bytes reported below.
        string_builder b;
        for (int i = 0; i < 500; ++i)
            b.append(piece);
        benchmark::DoNotOptimize(b.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2000);
}
BENCHMARK(bm_builder_appends);

static void bm_string_format(benchmark::State& state)
{
    for (auto _ : state) {
        string s = string::format("%s_#temp_%d", "config/engines.json.gz", 3);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(bm_string_format);
