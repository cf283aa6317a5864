// Presenting a window's back buffer on the X display (DISPLAY; run it under Xvfb and
// compare with x11perf -shmput500 / -putimage500 on the same server, which report
// 500 x 500 images per second): the whole 1920 x 1080 buffer and one 200 x 20
// rectangle, and squares on both sides of the size up to which an update is copied
// (128 x 128). The whole buffer is put from shared memory and ends with the server
// done (XSync); the small rectangle is copied into a shared ring, put from there and
// ends with a flush (a sync only when the ring is used up). Set ORVANE_NO_SHM=1 for
// the plain XPutImage path throughout. Skipped without a display.
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace tessel;

namespace {

void present(benchmark::State& state, int32_t w, int32_t h)
{
    window_backend* b = select_window_backend(false);
    if (!b || std::strcmp(b->name(), "null") == 0) {
        state.SkipWithError("no display");
        return;
    }
    app_base app(nullptr, b);
    window_desc d;
    d.app = &app;
    d.width = 1920;
    d.height = 1080;
    d.back_buffer = 1;
    d.no_erase = 1;
    d.background = 0xff336699u;
    window* win = window::create(d);
    if (!win) {
        state.SkipWithError("no window");
        return;
    }
    app.run_frame_now();
    for (auto _ : state) {
        win->platform->invalidate_rect(0, 0, w, h);
        win->platform->update_now();
    }
    state.counters["pixels_per_s"] = benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
    win->platform->destroy();
    app.drain_queues();
}

void BM_present_full_hd(benchmark::State& state) { present(state, 1920, 1080); }
void BM_present_200x20(benchmark::State& state) { present(state, 200, 20); }
void BM_present_square(benchmark::State& state) { present(state, int32_t(state.range(0)), int32_t(state.range(0))); }

}  // namespace

BENCHMARK(BM_present_full_hd)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_present_200x20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_present_square)->Arg(100)->Arg(128)->Arg(129)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
