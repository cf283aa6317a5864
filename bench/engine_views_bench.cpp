// Engine view benchmarks on the null window backend with the Noto fonts:
//  - number_texts: a grouped integer, a count and a duration appended to a builder;
//  - line_list_add_info/N: one report (a new depth with a score and a pv at MultiPV
//    1 to 4, in turn) added to a line list of about N records, with its order
//    update, row layout and invalidation;
//  - line_list_info_strings: one "info string" added to a list at its record bound
//    (the flood case: the ring drops old text records in batches);
//  - line_list_paint: a whole 1920 x 400 list of rows repainted (the frame budget at
//    150 frames a second is 6.7 ms);
//  - players_frame: the player bar's per-frame update with one running clock;
//  - graph_paint: a 600 x 200 graph of 2 x 150 points repainted.
#include "bench/bench_board_scene.h"
#include "chess/board.h"
#include "configuration/config_set.h"
#include "engines/engine_info.h"
#include "framework/core/string_builder.h"
#include "framework/graphics/image.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"
#include "views/ui_engine_output_list.h"
#include "views/ui_graph.h"
#include "views/ui_players.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

using namespace tessel;
using namespace orvane;

namespace {

struct scene : bench_board_scene {
    scene() : bench_board_scene(2) {}
    std::unique_ptr<engine_info> report(int32_t multipv, int32_t depth)
    {
        auto r = std::make_unique<engine_info>();
        fill_report(*r, multipv, depth);
        return r;
    }
    strong_ref<ui_engine_output_list> make_list()
    {
        engine_output_list_params p;
        p.board = board_widget.get();
        p.engine_index = 1;
        p.config = config;
        return make_ref<ui_engine_output_list>(p);
    }
};

void number_texts(benchmark::State& state)
{
    int64_t v = 1234567890123;
    for (auto _ : state) {
        string_builder b;
        b.append_grouped_int(v).append_count(v, 100000).append_duration_ms(v);
        benchmark::DoNotOptimize(b.length());
        v += 7919;
    }
}
BENCHMARK(number_texts);

void line_list_add_info(benchmark::State& state)
{
    scene s;
    strong_ref<ui_engine_output_list> list = s.make_list();
    s.open(list.get(), 1920, 400);
    int32_t depth = 1;
    while (list->record_count() < state.range(0))
        list->add_info(*s.report(1 + depth % 4, depth)), ++depth;
    std::unique_ptr<engine_info> r = s.report(1, depth);
    for (auto _ : state) {
        r->multipv = 1 + depth % 4;
        r->depth = ++depth;
        list->add_info(*r);
        if (list->record_count() > state.range(0) + 200) {
            state.PauseTiming();
            list->clear();
            for (int32_t d = 1; list->record_count() < state.range(0); ++d)
                list->add_info(*s.report(1 + d % 4, d));
            state.ResumeTiming();
        }
    }
}
BENCHMARK(line_list_add_info)->Arg(100)->Arg(1000)->Arg(3000);

void line_list_info_strings(benchmark::State& state)
{
    scene s;
    strong_ref<ui_engine_output_list> list = s.make_list();
    s.open(list.get(), 1920, 400);
    for (int32_t mpv = 1; mpv <= 8; ++mpv)
        list->add_info(*s.report(mpv, 20));
    auto text = std::make_unique<engine_info>();
    text->flags = info_string;
    text->text = "info string NNUE evaluation using nn-1234567890ab.nnue";
    for (auto _ : state)
        list->add_info(*text);
    state.counters["records"] = list->record_count();
}
BENCHMARK(line_list_info_strings);

void line_list_paint(benchmark::State& state)
{
    scene s;
    strong_ref<ui_engine_output_list> list = s.make_list();
    s.open(list.get(), 1920, 400);
    for (int32_t d = 1; d <= 50; ++d)
        list->add_info(*s.report(1 + d % 4, d));
    image shot;
    for (auto _ : state) {
        s.win->repaint_whole_into(shot);
        benchmark::DoNotOptimize(shot.pixels);
    }
    state.counters["rows"] = double(list->rows.size());
}
BENCHMARK(line_list_paint)->Unit(benchmark::kMicrosecond);

void players_frame(benchmark::State& state)
{
    scene s;
    players_params p;
    p.names[0] = "Velkor";
    p.names[1] = "stockfish";
    p.clocks[0] = 300;
    p.clocks[1] = 300;
    strong_ref<ui_players> bar = make_ref<ui_players>(p);
    s.open(bar.get(), 800, 90);
    bar->start_clock(0);
    for (auto _ : state) {
        s.app.frame(1.0f / 150.0f);
        if (bar->clocks[0] < 1)
            bar->set_clock(0, 300);
    }
}
BENCHMARK(players_frame)->Unit(benchmark::kMicrosecond);

void graph_paint(benchmark::State& state)
{
    scene s;
    graph_params p;
    p.clamp_low = -20;
    p.clamp_high = 20;
    strong_ref<ui_graph> g = make_ref<ui_graph>(p);
    s.open(g.get(), 600, 200);
    for (int32_t ply = 1; ply <= 300; ++ply)
        g->add_point(ply & 1, graph_point{ply, std::sin(ply * 0.05) * 3}, 0);
    image shot;
    for (auto _ : state) {
        s.win->repaint_whole_into(shot);
        benchmark::DoNotOptimize(shot.pixels);
    }
}
BENCHMARK(graph_paint)->Unit(benchmark::kMicrosecond);

}  // namespace
