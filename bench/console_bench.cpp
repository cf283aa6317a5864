// Debug console benchmarks on the null window backend with the Noto Sans Mono font:
//  - on_log: one message of about 40 bytes appended by one thread (the ring full, so
//    every message also drops the oldest line);
//  - on_log_contended: the same from 8 threads at once, all appending as fast as they
//    can (per-message time of each thread, lock waits included);
//  - frame/N: one frame of a 750 x 550 console window (its per-frame update and the
//    repaint of the visible rows) after N messages arrived since the last frame, at
//    150 frames a second; the cost must not grow with N. The console takes lines in at
//    most every 1/30 s, so the figure is the mean over the frames that take them and
//    repaint and those that wait;
//  - refresh/N: the console's own update when it takes lines (the copy of the ring's
//    lines and the list's refresh) after N messages; it grows with N only while N is
//    below the 1000 lines held (texts no longer held are freed), then stays;
//  - frame_under_flood: one frame while 8 threads log without pause.
#include "framework/core/logger.h"
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "framework/ui/app_base.h"
#include "framework/ui/font.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_console.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace tessel;
using namespace orvane;

namespace {

const char message[] = "info depth 23 seldepth 31 score cp 35 nodes 1234567";

struct console_scene {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    strong_ref<ui_console> console;
    window* win = nullptr;

    console_scene()
    {
        const char* path = "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf";
        strong_ref<file> in = make_ref<file>(string(path), 1, 7);
        if (in->caps() & stream_open) {
            strong_ref<font_face> face = make_ref<font_face>();
            if (face->load(*in))
                app.set_font(2, font::make(face, 0));
        }
        console = make_ref<ui_console>();
        window_desc d;
        d.app = &app;
        d.width = 750;
        d.height = 550;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = console.get();
        d.main_window = 1;
        win = window::create(d);
        for (int i = 0; i < 1200; ++i)
            log(i);
        app.frame(1.0f / 150);
    }
    ~console_scene()
    {
        console.reset();
        if (win && win->native_handle())
            win->close_window();
        app.frame(1.0f / 150);
    }
    void log(int i)
    {
        char text[96];
        int n = std::snprintf(text, sizeof text, "%s %d", message, i);
        console->on_log(i % 8, text_ref::from_chars(text, n));
    }
};

console_scene* shared_scene = nullptr;

void on_log(benchmark::State& state)
{
    console_scene s;
    int i = 0;
    for (auto _ : state)
        s.log(i++);
}
BENCHMARK(on_log);

void on_log_contended(benchmark::State& state)
{
    // The console lives on the main thread: thread 0 makes it, the others wait for it.
    // The threads meet at the loop's start, so the scene exists before any logs, and
    // again at its end, so none logs while it goes.
    if (state.thread_index() == 0)
        shared_scene = new console_scene;
    int i = state.thread_index() * 100000000;
    for (auto _ : state)
        shared_scene->log(i++);
    if (state.thread_index() == 0) {
        delete shared_scene;
        shared_scene = nullptr;
    }
}
BENCHMARK(on_log_contended)->Threads(8)->UseRealTime();

void frame(benchmark::State& state)
{
    console_scene s;
    const int per_frame = int(state.range(0));
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < per_frame; ++k)
            s.log(i++);
        state.ResumeTiming();
        s.app.frame(1.0f / 150);
    }
}
BENCHMARK(frame)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void refresh(benchmark::State& state)
{
    console_scene s;
    const int per_frame = int(state.range(0));
    int i = 0;
    // Each update comes a take interval after the last, so each takes the lines in.
    double total = 1;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < per_frame; ++k)
            s.log(i++);
        total += ui_console::take_interval;
        state.ResumeTiming();
        s.console->update(frame_time{ui_console::take_interval, total});
    }
}
BENCHMARK(refresh)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void frame_under_flood(benchmark::State& state)
{
    console_scene s;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> logged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&s, &stop, &logged, t] {
            int i = t * 100000000;
            while (!stop.load(std::memory_order_relaxed)) {
                s.log(i++);
                logged.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (auto _ : state)
        s.app.frame(1.0f / 150);
    stop.store(true);
    for (std::thread& t : threads)
        t.join();
    state.counters["messages_per_frame"] =
        benchmark::Counter(double(logged.load()) / double(state.iterations()), benchmark::Counter::kDefaults);
}
BENCHMARK(frame_under_flood)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
