// Rasteriser frame benchmark: a 1920 x 1080 target with 1,000 rounded rectangles of
// widget sizes (buttons, frames, list rows) at fractional positions, filled in
// translucent and opaque colours, as one frame of the user interface paints them.
// The time per iteration is the time per frame.
#include "framework/graphics/colour_tables.h"
#include "framework/graphics/image.h"
#include "framework/graphics/rasteriser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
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

}  // namespace

BENCHMARK(rounded_rects)->Arg(16)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(rounded_rects_stroked)->Arg(16)->Unit(benchmark::kMillisecond);
