// Document view benchmarks on the null backend (no repaint timed):
//  - pgn_list_load/0 and /1: a generated PGN file of 1,000,000 games (about 200 MB,
//    written once to $TMPDIR/orvane_doc_views_1m.pgn; ORVANE_BENCH_GAMES sets another
//    count) opened in a ui_pgn in a 1200 x 600 window, frames run back to back until
//    the list has finished loading; counters first_row_ms (the first rows listed) and
//    loaded_ms ("loading: 100%"), and cpu_ms, the processor time of all the program's
//    threads over the load (the indexing job included; a busy machine stretches the
//    wall times but not this). /1 has the filter "Player 7" set before the open.
//    bench/doc_views_yardstick.sh times grep and pgn-extract on the same file.
//  - pgn_list_sort_white: the loaded list's rows, in file order, sorted by White.
//  - pgn_list_paint_long_tag/N: one frame of the list redrawn when its only game has a
//    White tag of N MB (the row is cut to what its cells can show before shaping).
//  - moves_layout_text: ui_moves::layout_text of a 300-move game with 1,000 comment
//    words and 20 variations, 400 pixels wide.
#include "bench/bench_fonts.h"
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "configuration/config_set.h"
#include "framework/core/clock.h"
#include "framework/ui/app_base.h"
#include "framework/ui/listbox.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_moves.h"
#include "views/ui_pgn.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

using namespace tessel;
using namespace orvane;

namespace {

int game_count()
{
    const char* n = std::getenv("ORVANE_BENCH_GAMES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 1000000;
}

// The generated file: seven tags (5,000 players, 300 events) and a 16-move game each.
std::string pgn_file_path()
{
    const char* tmp = std::getenv("TMPDIR");
    int n = game_count();
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane_doc_views_" +
                       (n == 1000000 ? std::string("1m") : std::to_string(n)) + ".pgn";
    if (std::ifstream(path).good())
        return path;
    std::ofstream out(path + ".part", std::ios::binary);
    const char* results[3] = {"1-0", "0-1", "1/2-1/2"};
    char buffer[512];
    for (int i = 0; i < n; ++i) {
        const char* r = results[i % 3];
        int len = std::snprintf(buffer, sizeof buffer,
                                "[Event \"Event %d\"]\n[Site \"Site %d\"]\n[Date \"20%02d.%02d.%02d\"]\n[Round \"%d\"]\n"
                                "[White \"Player %d\"]\n[Black \"Player %d\"]\n[Result \"%s\"]\n\n"
                                "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O %s\n\n",
                                i % 300, i % 40, i % 25, i % 12 + 1, i % 28 + 1, i % 9 + 1, (i * 7919) % 5000,
                                (i * 104729 + 13) % 5000, r, r);
        out.write(buffer, len);
    }
    out.close();
    std::rename((path + ".part").c_str(), path.c_str());
    return path;
}

struct list_scene {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    strong_ref<ui_pgn> view;
    window* win = nullptr;

    list_scene()
    {
        init_chess_tables();
        bench_load_fonts(app, 2);
        view = make_ref<ui_pgn>();
        window_desc d;
        d.app = &app;
        d.width = 1200;
        d.height = 600;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = view.get();
        d.main_window = 1;
        win = window::create(d);
        app.frame(1.0f / 150);
    }
    ~list_scene()
    {
        view.reset();
        if (win && win->native_handle())
            win->close_window();
        app.frame(1.0f / 150);
    }
    // Opens the file and runs frames until it is loaded; the times in milliseconds.
    void load(const std::string& path, double& first_row, double& loaded)
    {
        int64_t start = clock::elapsed_us();
        first_row = -1;
        if (!view->open_file(string(path.c_str())))
            return;
        while (view->loading()) {
            app.frame(1.0f / 150);
            if (first_row < 0 && view->list->get_row_count() > 0)
                first_row = double(clock::elapsed_us() - start) / 1000.0;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        loaded = double(clock::elapsed_us() - start) / 1000.0;
    }
};

void pgn_list_load(benchmark::State& state)
{
    std::string path = pgn_file_path();
    list_scene scene;
    if (state.range(0))
        scene.view->list->set_filter(string("Player 7"));
    double first_row = 0, loaded = 0, cpu_ms = 0;
    for (auto _ : state) {
        std::clock_t cpu = std::clock();
        scene.load(path, first_row, loaded);
        cpu_ms = double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
    }
    state.counters["first_row_ms"] = first_row;
    state.counters["loaded_ms"] = loaded;
    state.counters["cpu_ms"] = cpu_ms;
    state.counters["rows"] = scene.view->list->get_row_count();
    state.counters["listed"] = scene.view->list->listed_count();
}
BENCHMARK(pgn_list_load)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void pgn_list_sort_white(benchmark::State& state)
{
    std::string path = pgn_file_path();
    list_scene scene;
    double first_row = 0, loaded = 0;
    scene.load(path, first_row, loaded);
    for (auto _ : state) {
        state.PauseTiming();
        scene.view->sort_by_column(0);  // back to file order
        state.ResumeTiming();
        scene.view->sort_by_column(1);
    }
    state.counters["rows"] = scene.view->list->listed_count();
}
BENCHMARK(pgn_list_sort_white)->Iterations(5)->Unit(benchmark::kMillisecond);

void pgn_list_paint_long_tag(benchmark::State& state)
{
    list_scene scene;
    std::string text = "[White \"" + std::string(size_t(state.range(0)) << 20, 'w') + "\"]\n[Black \"b\"]\n\n1. e4 *\n";
    if (!scene.view->paste_text(string(text.c_str()))) {
        state.SkipWithError("paste failed");
        return;
    }
    text.clear();
    while (scene.view->loading())
        scene.app.frame(1.0f / 150);
    scene.app.frame(1.0f / 150);
    for (auto _ : state) {
        scene.view->list->redraw();
        scene.app.frame(1.0f / 150);
    }
    state.counters["rows"] = scene.view->list->get_row_count();
}
BENCHMARK(pgn_list_paint_long_tag)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// 300 moves (150 move pairs of a knight shuffle), a comment of 5 words on 200 of them
// and a two-move variation on every 15th.
std::string long_game_text()
{
    std::string t = "[Event \"bench\"]\n\n";
    const char* white[4] = {"Nf3", "Ng1", "Nc3", "Nb1"};
    const char* black[4] = {"Nf6", "Ng8", "Nc6", "Nb8"};
    const char* alt_white[4] = {"Nc3", "Nc3", "Nf3", "Nf3"};
    int comments = 0, variations = 0;
    for (int m = 0; m < 150; ++m) {
        int k = m % 4;
        t += std::to_string(m + 1) + ". " + white[k] + " ";
        if (comments < 200 && m % 3 != 2) {
            t += "{a comment of five words} ";
            ++comments;
        }
        t += std::string(black[k]) + " ";
        if (comments < 200 && m % 3 != 1) {
            t += "{a comment of five words} ";
            ++comments;
        }
        if (variations < 20 && m % 7 == 3) {
            t += "(" + std::to_string(m + 1) + "... " + black[(k + 2) % 4 == k ? 0 : k] + " " +
                 std::to_string(m + 2) + ". " + alt_white[k] + ") ";
            ++variations;
        }
    }
    return t + "*\n";
}

void moves_layout_text(benchmark::State& state)
{
    null_window_backend backend;
    app_base app{nullptr, &backend};
    init_chess_tables();
    bench_load_fonts(app, 2);
    config_set* config = config_set::construct();
    config->add_ref();
    pgn_game* game = pgn_game::create();
    std::string text = long_game_text();
    game->parse(text.data(), text.data() + text.size(), nullptr);
    strong_ref<ui_moves> view = make_ref<ui_moves>(game, config);
    window_desc d;
    d.app = &app;
    d.width = 400;
    d.height = 600;
    d.default_position = 1;
    d.back_buffer = 1;
    d.root = view.get();
    d.main_window = 1;
    window* win = window::create(d);
    app.frame(1.0f / 150);
    for (auto _ : state) {
        view->layout_text();
        benchmark::DoNotOptimize(view->items.size());
    }
    state.counters["items"] = double(view->items.size());
    state.counters["plies"] = double(game->nodes.count);
    view.reset();
    if (win && win->native_handle())
        win->close_window();
    app.frame(1.0f / 150);
    game->release();
    config_set::release(config);
}
BENCHMARK(moves_layout_text)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
