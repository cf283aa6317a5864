// Engine output panel benchmarks on the null window backend with the Noto fonts:
//  - panel_show_info_1000: one report (a new depth with a score and a pv) shown by a
//    panel whose list holds about 1,000 records: labels, list order, relayout;
//  - panel_paint: the whole 1920 x 400 panel repainted with 50 lines in its list
//    (the frame budget at 150 frames a second is 6.7 ms);
//  - feed_flood/RATE/PAGE/SECONDS: an engine's reader thread printing RATE short info
//    lines a second (0: as fast as it can) for SECONDS, each as a protocol line and a
//    report, while the main thread runs 150 frames a second with page PAGE shown (0
//    Output, 2 Debug, which takes every line).
//    Counters: lines the engine printed and lines the panel showed per second; the
//    drain's mean and longest time per frame and the whole frame's (drain, update,
//    repaint) mean and longest, the longest also in the main thread's processor time
//    (a busy machine stretches wall times, not these); the most reports waiting right
//    after a drain (written meanwhile); the reports the bound dropped (it holds 2,048
//    reports, 20 ms at 100,000 a second, so a drop follows a longer gap between two
//    drains, frame_gap_ms_max); the growth of the resident memory during the run and
//    during its second half alone (the first fills the pages, caches and pools);
//  - four_stockfish_multipv8: four analysis panels on Debian's stockfish at MultiPV 8
//    (one thread each); the time of one frame's drain of all four (manual time), with
//    the reports per frame (skipped without /usr/games/stockfish).
#include "bench/bench_board_scene.h"
#include "chess/board.h"
#include "configuration/config_set.h"
#include "configuration/engine_entry.h"
#include "engines/engine_info.h"
#include "engines/engine_player.h"
#include "framework/core/json_value.h"
#include "framework/graphics/image.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"
#include "views/ui_engine_output.h"
#include "views/ui_engine_output_list.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace tessel;
using namespace orvane;

namespace {

using steady = std::chrono::steady_clock;

// The calling thread's processor time in milliseconds (a busy machine stretches the
// wall time of a drain, not this).
double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Resident memory in KB (Linux).
long resident_kb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct scene : bench_board_scene {
    scene() : bench_board_scene(4) {}
    strong_ref<ui_engine_output> make_panel(int32_t engine_index)
    {
        engine_output_params p;
        p.config = config;
        p.board = board_widget.get();
        p.engine_index = engine_index;
        p.analysis = true;
        return make_ref<ui_engine_output>(p);
    }
    engine_info report(int32_t multipv, int32_t depth)
    {
        engine_info r;
        fill_report(r, multipv, depth);
        r.flags |= info_nps | info_hashfull;
        r.nps = 1234567;
        r.hashfull = 345;
        return r;
    }
};

void panel_show_info_1000(benchmark::State& state)
{
    scene s;
    strong_ref<ui_engine_output> panel = s.make_panel(1);
    s.open(panel.get(), 1920, 400);
    int32_t depth = 1;
    engine_info r = s.report(1, 1);
    auto refill = [&] {
        panel->clear_search();
        for (int32_t d = 1; panel->list->record_count() < 1000; ++d) {
            r.multipv = 1 + d % 4;
            r.depth = d;
            panel->show_info(r);
        }
        depth = 1000;
    };
    refill();
    for (auto _ : state) {
        r.multipv = 1 + depth % 4;
        r.depth = ++depth;
        panel->show_info(r);
        if (panel->list->record_count() > 1200) {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
    }
    state.counters["records"] = panel->list->record_count();
}
BENCHMARK(panel_show_info_1000);

void panel_paint(benchmark::State& state)
{
    scene s;
    strong_ref<ui_engine_output> panel = s.make_panel(1);
    s.open(panel.get(), 1920, 400);
    for (int32_t d = 1; d <= 50; ++d)
        panel->show_info(s.report(1 + d % 4, d));
    panel->show_memory(int64_t(345) << 20);
    s.app.run_frame_now();
    image shot;
    for (auto _ : state) {
        s.win->repaint_whole_into(shot);
        benchmark::DoNotOptimize(shot.pixels);
    }
    state.counters["records"] = panel->list->record_count();
    state.counters["rows_drawn"] = double(panel->list->rows.size());
}
BENCHMARK(panel_paint)->Unit(benchmark::kMicrosecond);

void feed_flood(benchmark::State& state)
{
    const int64_t rate = state.range(0);
    const int64_t run_seconds = state.range(2);
    scene s;
    strong_ref<ui_engine_output> panel = s.make_panel(1);
    s.open(panel.get(), 1920, 400);
    panel->show_page(int32_t(state.range(1)));
    strong_ref<engine_player> engine = create_engine_player(protocol_bye, nullptr);
    panel->attach_engine(engine.get());
    engine->begin_search();
    const long memory_before = resident_kb();
    double printed = 0, shown = 0, drain_total = 0, drain_max = 0, frame_total = 0, frames = 0;
    int32_t most_waiting = 0;
    long second_half_growth = 0;
    double gap_max = 0, frame_max = 0, drain_cpu_max = 0, frame_cpu_max = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int64_t> lines{0};
        engine_info base;
        base.position = s.position;
        base.search_id = engine->search_id();
        base.flags = info_depth | info_nodes | info_nps | info_currmove | info_currmovenumber;
        base.multipv = 1;
        base.legal_moves = 20;
        const char* e2e4 = "e2e4";
        base.currmove = int32_t(s.position.coord_to_move(&e2e4));
        std::thread reader([&] {
            // The reader thread's work per line: the raw line to the Debug page and
            // the parsed report (short: depth, nodes, speed, current move).
            engine_info r = base;
            char text[96];
            const auto start = steady::now();
            for (int64_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                if (rate > 0) {
                    const auto due = start + std::chrono::nanoseconds(i * 1000000000 / rate);
                    while (steady::now() < due && !stop.load(std::memory_order_relaxed))
                        std::this_thread::yield();
                }
                r.depth = int32_t(1 + i / 1000 % 60);
                r.nodes = i * 1000;
                r.nps = 1000000 + i;
                r.currmovenumber = int32_t(1 + i % 20);
                int n = std::snprintf(text, sizeof text, "info depth %d nodes %lld nps %lld currmove e2e4 currmovenumber %d",
                                      r.depth, (long long)r.nodes, (long long)r.nps, r.currmovenumber);
                engine->line_received(text_ref::from_chars(text, n), false);
                engine->info(r);
                lines.fetch_add(1, std::memory_order_relaxed);
            }
        });
        const auto begin = steady::now();
        int64_t frame = 0;
        long memory_at_half = -1;
        auto last_drain = steady::now();
        while (steady::now() - begin < std::chrono::seconds(run_seconds)) {
            if (memory_at_half < 0 && steady::now() - begin >= std::chrono::milliseconds(run_seconds * 500))
                memory_at_half = resident_kb();
            const auto t0 = steady::now();
            if (frame > 0) {
                const double gap = std::chrono::duration<double, std::milli>(t0 - last_drain).count();
                gap_max = gap > gap_max ? gap : gap_max;
            }
            last_drain = t0;
            const double cpu0 = thread_cpu_ms();
            panel->flush_queue();  // what the per-frame update does first
            const auto t1 = steady::now();
            const double drain_cpu = thread_cpu_ms() - cpu0;
            drain_cpu_max = drain_cpu > drain_cpu_max ? drain_cpu : drain_cpu_max;
            const int32_t waiting = panel->feed()->pending_reports();
            s.app.run_frame_now();  // the rest of the frame: update and repaint
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            drain_total += ms;
            drain_max = ms > drain_max ? ms : drain_max;
            const double whole = std::chrono::duration<double, std::milli>(steady::now() - t0).count();
            frame_total += whole;
            frame_max = whole > frame_max ? whole : frame_max;
            const double frame_cpu = thread_cpu_ms() - cpu0;
            frame_cpu_max = frame_cpu > frame_cpu_max ? frame_cpu : frame_cpu_max;
            frames += 1;
            most_waiting = waiting > most_waiting ? waiting : most_waiting;
            ++frame;
            std::this_thread::sleep_until(begin + std::chrono::microseconds(frame * 1000000 / 150));
        }
        second_half_growth += resident_kb() - memory_at_half;
        stop.store(true);
        reader.join();
        const int64_t dropped = panel->feed()->dropped_reports();
        s.app.run_frame_now();
        printed += double(lines.load());
        shown += double(lines.load() - dropped);
    }
    const double seconds = double(run_seconds) * double(state.iterations());
    state.counters["printed_per_s"] = printed / seconds;
    state.counters["shown_per_s"] = shown / seconds;
    state.counters["drain_ms_mean"] = drain_total / frames;
    state.counters["drain_ms_max"] = drain_max;
    state.counters["drain_cpu_ms_max"] = drain_cpu_max;
    state.counters["frame_ms_mean"] = frame_total / frames;
    state.counters["frame_ms_max"] = frame_max;
    state.counters["frame_cpu_ms_max"] = frame_cpu_max;
    state.counters["frame_gap_ms_max"] = gap_max;
    state.counters["most_waiting"] = most_waiting;
    state.counters["dropped"] = double(panel->feed()->dropped_reports());
    state.counters["rss_growth_kb"] = double(resident_kb() - memory_before);
    state.counters["rss_growth_2nd_half_kb"] = double(second_half_growth);
}
BENCHMARK(feed_flood)
    ->Args({100000, 0, 2})
    ->Args({100000, 2, 2})
    ->Args({0, 0, 2})
    ->Args({100000, 2, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void four_stockfish_multipv8(benchmark::State& state)
{
    const char* program = "/usr/games/stockfish";
    if (access(program, X_OK) != 0) {
        state.SkipWithError("no /usr/games/stockfish");
        return;
    }
    scene s;
    std::vector<strong_ref<ui_engine_output>> panels;
    std::vector<strong_ref<engine_player>> engines;
    for (int32_t i = 0; i < 4; ++i) {
        panels.push_back(s.make_panel(i + 1));
        panels.back()->set_size(1920, 400);
        panels.back()->arrange();
        engine_entry entry;
        entry.name = "stockfish";
        entry.command = program;
        entry.protocol = protocol_uci;
        strong_ref<engine_player> e = create_engine_player(protocol_uci, nullptr);
        panels.back()->attach_engine(e.get());
        if (!e->start(false, entry, 20000)) {
            state.SkipWithError("stockfish did not start");
            return;
        }
        e->set_option(text_ref::literal("MultiPV"), json_value::from_number(8));
        e->set_option(text_ref::literal("Threads"), json_value::from_number(1));
        e->new_game(false);
        e->set_fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
        engines.push_back(e);
    }
    for (strong_ref<engine_player>& e : engines)
        e->start_analysis();
    double reports = 0, frames = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(6667));
        int64_t waiting = 0;
        for (strong_ref<ui_engine_output>& p : panels)
            waiting += p->feed()->pending_reports();
        const auto t0 = steady::now();
        for (strong_ref<ui_engine_output>& p : panels)
            p->flush_queue();
        state.SetIterationTime(std::chrono::duration<double>(steady::now() - t0).count());
        reports += double(waiting);
        frames += 1;
    }
    for (strong_ref<engine_player>& e : engines) {
        e->stop_analysis();
        e->shutdown(10000);
    }
    state.counters["reports_per_frame"] = reports / frames;
}
BENCHMARK(four_stockfish_multipv8)->UseManualTime()->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace
