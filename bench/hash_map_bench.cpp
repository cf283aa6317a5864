// hash_map insert and find against std::unordered_map, for integer keys and for
// string keys looked up by text_ref.
#include "framework/core/hash_map.h"
#include "framework/core/string_map.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace tessel;

namespace {

// The generator is seeded with 1, so every run and both map kinds get the same keys. Random 32-bit
// values can repeat, so a map may end with fewer than n entries even though n items are counted.
std::vector<uint32_t> int_keys(int64_t n)
{
    std::mt19937 rng(1);
    std::vector<uint32_t> keys(static_cast<size_t>(n));
    for (uint32_t& k : keys)
        k = rng();
    return keys;
}

// Multiplying distinct i by 7919 keeps every key distinct, so the maps end with n entries. For
// example, i = 2 gives "engine option 15838".
std::vector<std::string> text_keys(int64_t n)
{
    std::vector<std::string> keys;
    for (int64_t i = 0; i < n; ++i)
        keys.push_back("engine option " + std::to_string(i * 7919));
    return keys;
}

void insert_u32(benchmark::State& state)
{
    std::vector<uint32_t> keys = int_keys(state.range(0));
    // The map is built fresh inside the timed loop, so each pass includes its growth from empty.
    // Passing entries.data to DoNotOptimize keeps the inserts from being dropped.
    for (auto _ : state) {
        hash_map<uint32_t, uint32_t> m;
        for (uint32_t k : keys)
            m.value_of(k) = k;
        benchmark::DoNotOptimize(m.entries.data);
    }
    // Items are iterations times keys, so items_per_second reads as inserts or lookups per second.
    // The same holds for every benchmark here.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void insert_u32_std(benchmark::State& state)
{
    std::vector<uint32_t> keys = int_keys(state.range(0));
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t> m;
        for (uint32_t k : keys)
            m[k] = k;
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void find_u32(benchmark::State& state)
{
    std::vector<uint32_t> keys = int_keys(state.range(0));
    hash_map<uint32_t, uint32_t> m;
    for (uint32_t k : keys)
        m.value_of(k) = k;
    // The map is filled once, before timing, so only lookups are measured. Summing what find
    // returns keeps each lookup live.
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t k : keys)
            sum += uint32_t(m.find(k));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void find_u32_std(benchmark::State& state)
{
    std::vector<uint32_t> keys = int_keys(state.range(0));
    std::unordered_map<uint32_t, uint32_t> m;
    for (uint32_t k : keys)
        m[k] = k;
    for (auto _ : state) {
        uint32_t sum = 0;
        // Every key was inserted above, so find always hits and dereferencing ->second is on a
        // real entry.
        for (uint32_t k : keys)
            sum += m.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void insert_string(benchmark::State& state)
{
    std::vector<std::string> keys = text_keys(state.range(0));
    for (auto _ : state) {
        hash_map<string, int32_t> m;
        // The key goes in as a text_ref over the std::string's bytes with an explicit length, the
        // way string keys are looked up by text elsewhere.
        for (const std::string& k : keys)
            m.value_of(text_ref::from_chars(k.data(), int32_t(k.size()))) = 1;
        benchmark::DoNotOptimize(m.entries.data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void insert_string_std(benchmark::State& state)
{
    std::vector<std::string> keys = text_keys(state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::string, int32_t> m;
        for (const std::string& k : keys)
            m[k] = 1;
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void find_string(benchmark::State& state)
{
    std::vector<std::string> keys = text_keys(state.range(0));
    hash_map<string, int32_t> m;
    for (const std::string& k : keys)
        m.value_of(text_ref::from_chars(k.data(), int32_t(k.size()))) = 1;
    for (auto _ : state) {
        int32_t sum = 0;
        // Lookups use the same text_ref form as the inserts, so both sides of the comparison pay
        // for the key built from a std::string.
        for (const std::string& k : keys)
            sum += m.find(text_ref::from_chars(k.data(), int32_t(k.size())));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void find_string_std(benchmark::State& state)
{
    std::vector<std::string> keys = text_keys(state.range(0));
    std::unordered_map<std::string, int32_t> m;
    for (const std::string& k : keys)
        m[k] = 1;
    for (auto _ : state) {
        int32_t sum = 0;
        for (const std::string& k : keys)
            sum += m.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Each benchmark runs at 1000 keys and at 100000 keys: a small map and a large one.
BENCHMARK(insert_u32)->Arg(1000)->Arg(100000);
BENCHMARK(insert_u32_std)->Arg(1000)->Arg(100000);
BENCHMARK(find_u32)->Arg(1000)->Arg(100000);
BENCHMARK(find_u32_std)->Arg(1000)->Arg(100000);
BENCHMARK(insert_string)->Arg(1000)->Arg(100000);
BENCHMARK(insert_string_std)->Arg(1000)->Arg(100000);
BENCHMARK(find_string)->Arg(1000)->Arg(100000);
BENCHMARK(find_string_std)->Arg(1000)->Arg(100000);
