// JPEG decode speed in pixels per second (megapixels: items_per_second / 1e6) on
// 4096 x 4096 baseline pictures, 4:2:0 and 4:4:4, from memory. The files are made by
// bench/make_jpeg_bench.py (default folder /tmp/jpeg-bench, or the folder in
// ORVANE_JPEG_BENCH), which also prints Pillow's speed on them, the yardstick.
#include "framework/core/memory_stream.h"
#include "framework/graphics/image.h"
#include "framework/graphics/jpeg_read.h"

#include "bench/bench_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> load(const char* name)
{
    return bench_load("ORVANE_JPEG_BENCH", "/tmp/jpeg-bench", name);
}

void decode(benchmark::State& state, const char* name)
{
    std::vector<uint8_t> file = load(name);
    if (file.empty()) {
        state.SkipWithError("picture missing: run bench/make_jpeg_bench.py");
        return;
    }
    int64_t pixels = 0;
    for (auto _ : state) {
        tessel::memory_stream source(file.data(), int32_t(file.size()));
        tessel::image img;
        if (!tessel::jpeg_read(source, img)) {
            state.SkipWithError("decode failed");
            return;
        }
        pixels += int64_t(img.width) * img.height;
        benchmark::DoNotOptimize(img.pixels);
    }
    state.SetItemsProcessed(pixels);
}

void BM_jpeg_420(benchmark::State& state) { decode(state, "big_420.jpg"); }
void BM_jpeg_444(benchmark::State& state) { decode(state, "big_444.jpg"); }

}  // namespace

BENCHMARK(BM_jpeg_420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jpeg_444)->Unit(benchmark::kMillisecond);
