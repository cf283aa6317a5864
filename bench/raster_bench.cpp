// Rasteriser frame benchmark: a 1920 x 1080 target with 1,000 rounded rectangles of
// widget sizes (buttons, frames, list rows) at fractional positions, filled in
// translucent and opaque colours, as one frame of the user interface paints them.
// The time per iteration is the time per frame. The text benchmark draws 5,000 glyphs of
// 14 pixels in 100 lines of Noto Sans (Debian fonts-noto-core).
#include "framework/core/memory_stream.h"
#include "framework/core/text_ref.h"
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/font_face.h"
#include "framework/graphics/glyph_run_options.h"
#include "framework/graphics/image.h"
#include "framework/graphics/rasteriser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

using namespace tessel;

namespace {

struct rounded {
    double x, y, w, h, radius;
    uint32_t colour;
};

std::vector<rounded> make_scene()
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&](double lo, double hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(state >> 11) / double(1ull << 53);
    };
    std::vector<rounded> scene;
    for (int i = 0; i < 1000; ++i) {
        double w = next(24, 160), h = next(16, 48);
        uint32_t alpha = i % 4 == 0 ? 0x80u : 0xFFu;
        scene.push_back({next(0, 1920 - w), next(0, 1080 - h), w, h, next(2, 8),
                         alpha << 24 | uint32_t(next(0, 0xFFFFFF))});
    }
    return scene;
}

void draw_scene(benchmark::State& state, bool stroke)
{
    build_colour_tables();
    image target;
    uint32_t background = 0xFF202020u;
    target.resize(1920, 1080, background);
    target_view view{&target};
    paint_state paint;
    rasteriser_options options;
    options.oversampling = int32_t(state.range(0));
    rasteriser r(1920, 1080, options);
    std::vector<rounded> scene = make_scene();
    for (auto _ : state) {
        for (const rounded& s : scene) {
            paint.value = s.colour;
            r.begin_path();
            r.add_rounded_rect({s.x, s.y}, {s.w, s.h}, {s.radius, s.radius}, 0);
            r.fill_path_solid(view, paint, fill_rule_non_zero);
            if (stroke) {
                paint.value = 0xFFC0C0C0u;
                r.stroke_path_solid(view, paint, 1);
            }
        }
        benchmark::DoNotOptimize(target.pixels);
    }
}

void rounded_rects(benchmark::State& state) { draw_scene(state, false); }
void rounded_rects_stroked(benchmark::State& state) { draw_scene(state, true); }

std::vector<uint8_t> read_file(const char* name)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(name, "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

void text(benchmark::State& state)
{
    build_colour_tables();
    std::vector<uint8_t> bytes = read_file("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
    font_face face;
    memory_stream source(bytes.data(), int32_t(bytes.size()));
    if (bytes.empty() || !face.load(source)) {
        state.SkipWithError("NotoSans-Regular.ttf not found");
        return;
    }
    image target;
    uint32_t background = 0xFFF0F0F0u;
    target.resize(1920, 1080, background);
    target_view view{&target};
    paint_state paint;
    paint.value = 0xFF101010u;
    rasteriser r(1920, 1080, rasteriser_options{});
    glyph_run_options options;
    options.size_x = options.size_y = 14;
    options.snap = 1;
    options.subpixel = uint8_t(state.range(0));
    const char* line = "The quick brown fox jumps over the lazy dog 1.e4 e5";  // 50 glyphs
    for (auto _ : state) {
        for (int32_t i = 0; i < 100; ++i) {
            point2 origin{double(20 + (i % 4) * 470), double(20 + (i / 4) * 40)};
            if (options.subpixel)
                r.fill_text_subpixel(face, text_ref::from_chars(line, -1), origin, options, view, paint);
            else
                r.fill_text_grayscale(face, text_ref::from_chars(line, -1), origin, options, view, paint);
        }
        benchmark::DoNotOptimize(target.pixels);
    }
}

}  // namespace

BENCHMARK(text)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(rounded_rects)->Arg(16)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(rounded_rects_stroked)->Arg(16)->Unit(benchmark::kMillisecond);
