// The region_ops benchmark of ui_bench.cpp done with Xlib's region calls (no display
// needed), as the yardstick for the update region.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct op {
    int kind;  // 0 add, 1 subtract, 2 clear
    XRectangle r;
};

// Yields 100,000 steps from a fixed mt19937 seed. Every 50th step clears; the others use a 20 to
// 199 by 16 to 75 rectangle inside 1920 x 1080, which is subtracted when rng() % 3 is 2 and added
// otherwise.
std::vector<op> region_script()
{
    std::mt19937 rng(2024);
    std::vector<op> ops;
    for (int i = 0; i < 100000; ++i) {
        if (i % 50 == 49) {
            ops.push_back({2, {}});
            continue;
        }
        int w = 20 + int(rng() % 180), h = 16 + int(rng() % 60);
        int x = int(rng() % unsigned(1920 - w)), y = int(rng() % unsigned(1080 - h));
        ops.push_back({rng() % 3 == 2 ? 1 : 0, {short(x), short(y), (unsigned short)w, (unsigned short)h}});
    }
    return ops;
}

void region_ops_xlib(benchmark::State& state)
{
    std::vector<op> ops = region_script();
    Region region = XCreateRegion();
    Region piece = XCreateRegion();
    Region empty = XCreateRegion();
    for (auto _ : state) {
        for (op& o : ops) {
            if (o.kind == 0) {
                XUnionRectWithRegion(&o.r, region, region);
            } else if (o.kind == 1) {
                // Xlib has no call to subtract a rectangle, so piece is emptied by intersecting it
                // with the empty region, set to the rectangle, and then subtracted.
                XIntersectRegion(piece, empty, piece);
                XUnionRectWithRegion(&o.r, piece, piece);
                XSubtractRegion(region, piece, region);
            } else {
                // Clears the region by intersecting it with the empty region.
                XIntersectRegion(region, empty, region);
            }
        }
        // Using the region's emptiness keeps the iteration's work from being discarded.
        benchmark::DoNotOptimize(XEmptyRegion(region));
    }
    XDestroyRegion(region);
    XDestroyRegion(piece);
    XDestroyRegion(empty);
}
BENCHMARK(region_ops_xlib)->Unit(benchmark::kMillisecond);

}  // namespace
