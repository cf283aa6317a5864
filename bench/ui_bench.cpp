// Toolkit benchmarks.
//  - region_ops: 100,000 widget-sized adds and subtracts on a 1920 x 1080 window's
//    update region (two adds to one subtract), cleared every 50 operations; the time
//    per iteration is for all 100,000. region_xlib_bench does the same with Xlib's
//    region calls.
//  - one_widget_frame: a 1920 x 1080 window of 5,000 widgets (50 rows of 100 in nested
//    layouts, each filling itself); one widget is invalidated and a frame runs (update
//    of the whole tree, repaint of that widget's rectangle). draw_one_widget is that
//    widget's own drawing alone, so the difference is the toolkit's cost.
//  - full_repaint: the whole window invalidated and repainted in one frame.
//  - idle_frame: a frame with nothing to repaint; at 150 frames a second the share
//    of a core is 150 x its time.
//  - idle_loop: the frame loop itself for 150 frames (a second at 150 frames a
//    second) over the same window: CPU time over real time is the share of a core.
#include "framework/core/core_init.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/update_region.h"
#include "framework/ui/app_base.h"
#include "framework/ui/layout.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace tessel;

namespace {

struct op {
    int32_t kind;  // 0 add, 1 subtract, 2 clear
    region_rect r;
};

std::vector<op> region_script()
{
    std::mt19937 rng(2024);
    std::vector<op> ops;
    ops.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        if (i % 50 == 49) {
            ops.push_back({2, {0, 0, 0, 0}});
            continue;
        }
        int32_t w = 20 + int32_t(rng() % 180), h = 16 + int32_t(rng() % 60);
        int32_t x = int32_t(rng() % uint32_t(1920 - w)), y = int32_t(rng() % uint32_t(1080 - h));
        ops.push_back({rng() % 3 == 2 ? 1 : 0, {x, y, w, h}});
    }
    return ops;
}

void region_ops(benchmark::State& state)
{
    std::vector<op> ops = region_script();
    update_region region;
    for (auto _ : state) {
        for (const op& o : ops) {
            if (o.kind == 0)
                region.add(o.r);
            else if (o.kind == 1)
                region.subtract(o.r);
            else
                region.clear();
        }
        benchmark::DoNotOptimize(region.live);
    }
}
BENCHMARK(region_ops)->Unit(benchmark::kMillisecond);

class filled : public widget {
public:
    TESSEL_POOLED_CLASS("bench_filled", 16);
    explicit filled(uint32_t c) : colour(c) {}
    void draw(paint_context& pc) override
    {
        draw_style s;
        s.fill_colour = colour;
        pc.cv->draw_rect(rect{pc.r.x0 + 1, pc.r.y0 + 1, pc.r.x1 - 1, pc.r.y1 - 1}, s);
    }
    uint32_t colour;
};

struct scene {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    window* win = nullptr;
    std::vector<strong_ref<filled>> cells;

    scene()
    {
        layout_params p;
        strong_ref<layout> root = layout::vertical(p);
        for (int row = 0; row < 50; ++row) {
            strong_ref<layout> line = layout::horizontal(p);
            for (int col = 0; col < 100; ++col) {
                strong_ref<filled> c = make_ref<filled>(0xff000000u | uint32_t(row * 5) << 16 | uint32_t(col * 2) << 8 | 0x80u);
                line->add(c.get(), size_weight(1));
                cells.push_back(c);
            }
            root->add(line.get(), size_weight(1));
        }
        window_desc d;
        d.app = &app;
        d.width = 1920;
        d.height = 1080;
        d.default_position = 1;
        d.back_buffer = 1;
        d.background = 0xffffffffu;
        d.root = root.get();
        win = window::create(d);
        app.frame(0);
    }
    ~scene()
    {
        cells.clear();
        if (win)
            win->send_close();
        app.drain_queues();
    }
};

void one_widget_frame(benchmark::State& state)
{
    scene s;
    size_t i = 0;
    for (auto _ : state) {
        s.cells[(i++ * 7919) % s.cells.size()]->redraw();
        s.app.frame(1.0f / 150.0f);
    }
}
BENCHMARK(one_widget_frame)->Unit(benchmark::kMicrosecond);

void draw_one_widget(benchmark::State& state)
{
    scene s;
    canvas& cv = *s.win->cv;
    image target = bottom_up_view(s.win->buffer->view);
    cv.set_target(&target);
    size_t i = 0;
    for (auto _ : state) {
        filled* c = s.cells[(i++ * 7919) % s.cells.size()].get();
        rect r = c->rect_to_window(c->local_rect());
        cv.set_clip(r);
        paint_context pc;
        pc.r = pc.clip = pc.dirty = r;
        pc.cv = &cv;
        pc.target = &target;
        c->draw(pc);
    }
    cv.set_target(nullptr);
}
BENCHMARK(draw_one_widget)->Unit(benchmark::kMicrosecond);

void full_repaint(benchmark::State& state)
{
    scene s;
    for (auto _ : state) {
        s.win->redraw();
        s.app.frame(1.0f / 150.0f);
    }
}
BENCHMARK(full_repaint)->Unit(benchmark::kMillisecond);

void idle_frame(benchmark::State& state)
{
    scene s;
    for (auto _ : state)
        s.app.frame(1.0f / 150.0f);
}
BENCHMARK(idle_frame)->Unit(benchmark::kMicrosecond);

void idle_loop(benchmark::State& state)
{
    scene s;
    s.app.set_no_wake(false);
    int frames = 0;
    s.app.frame_hook = delegate<void(float)>([&](float) {
        if (++frames == 150)
            s.app.quit(0);
    });
    for (auto _ : state) {
        frames = 0;
        s.app.run();
    }
    s.app.frame_hook.reset();
}
BENCHMARK(idle_loop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
