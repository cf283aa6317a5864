// PNG decode speed in pixels per second (megapixels: items_per_second / 1e6) on
// 2048 x 2048 pictures, RGB and RGBA, from memory. The files are made by
// bench/make_image_bench.py (default folder /tmp/image-bench, or the folder in
// ORVANE_IMAGE_BENCH), which also prints Pillow's speed on them, the yardstick. Measured
// in wall time, as the yardstick is.
#include "framework/core/memory_stream.h"
#include "framework/graphics/image.h"
#include "framework/graphics/png_read.h"

#include "bench/bench_files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> load(const char* name)
{
    return bench_load("ORVANE_IMAGE_BENCH", "/tmp/image-bench", name);
}

void decode(benchmark::State& state, const char* name)
{
    std::vector<uint8_t> file = load(name);
    if (file.empty()) {
        state.SkipWithError("picture missing: run bench/make_image_bench.py");
        return;
    }
    int64_t pixels = 0;
    for (auto _ : state) {
        tessel::memory_stream source(file.data(), int32_t(file.size()));
        tessel::image img;
        if (!tessel::png_read::read(source, img)) {
            state.SkipWithError("decode failed");
            return;
        }
        pixels += int64_t(img.width) * img.height;
        benchmark::DoNotOptimize(img.pixels);
    }
    state.SetItemsProcessed(pixels);
}

void BM_png_rgb(benchmark::State& state) { decode(state, "big_rgb.png"); }
void BM_png_rgba(benchmark::State& state) { decode(state, "big_rgba.png"); }

}  // namespace

BENCHMARK(BM_png_rgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_png_rgba)->Unit(benchmark::kMillisecond)->UseRealTime();
