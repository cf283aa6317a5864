// The game tab's per-move work: rebuilding the seven graphs from the comments of a
// 300-ply annotated game (the shell does it after loading a game into a tab), and
// showing one engine move (comment, graph points, move list) in a tab against the
// same in a headless view.
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "configuration/config_set.h"
#include "framework/core/core_init.h"
#include "games/game_controller.h"
#include "games/game_tab.h"
#include "games/headless_game_view.h"

#include <benchmark/benchmark.h>

using namespace orvane;
using namespace tessel;

namespace {

struct environment {
    environment()
    {
        core_init();
        init_chess_tables();
        config = config_set::construct();
        config->add_ref();
    }
    config_set* config = nullptr;
};

environment& env()
{
    static environment e;
    return e;
}

// Knights out and back, 300 plies, every move commented as an engine game's are.
void annotate(pgn_game& g)
{
    static const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    int32_t cursor = 0;
    board b;
    b.set_start_position();
    for (int32_t ply = 0; ply < 300; ++ply) {
        const char* text = cycle[ply % 4];
        move m = b.coord_to_move(&text);
        g.add_move(cursor, m);
        b.make_move(m);
        char comment[64];
        std::snprintf(comment, sizeof comment, "%s%d.%02d/%d %d.%02ds", ply % 3 ? "" : "-", ply % 5, ply % 100,
                      10 + ply % 20, ply % 7, ply % 100);
        g.set_comment(cursor, string(comment));
    }
}

void rebuild_graphs_300_plies(benchmark::State& state)
{
    strong_ref<game_tab> tab = make_ref<game_tab>(env().config);
    strong_ref<game_controller> c = make_ref<game_controller>(0, env().config, nullptr, tab.get(), true);
    tab->attach(*c);
    annotate(*c->game);
    for (auto _ : state)
        c->rebuild_graphs();
}
BENCHMARK(rebuild_graphs_300_plies)->Unit(benchmark::kMicrosecond);

// One shown engine move, with its comment and graph points, then taken back so the
// game stays short (the take-back is part of the figure).
template <bool with_tab>
void show_engine_move(benchmark::State& state)
{
    strong_ref<game_tab> tab;
    headless_game_view headless;
    game_view* view = &headless;
    if (with_tab) {
        tab = make_ref<game_tab>(env().config);
        view = tab.get();
    }
    strong_ref<game_controller> c = make_ref<game_controller>(0, env().config, nullptr, view, true);
    if (with_tab)
        tab->attach(*c);
    const char* text = "g1f3";
    move_report r;
    r.move_code = c->position.coord_to_move(&text);
    r.score = move_score{35, true};
    r.think_time = 1.52;
    r.info_bits = info_bit_score | info_bit_depth | info_bit_nodes | info_bit_nps;
    r.last_score = 35;
    r.last_depth = 18;
    r.last_nodes = 1234567;
    r.last_nps = 2345678;
    for (auto _ : state) {
        c->on_move_main(r);
        c->game->clear();
        c->cursor = 0;
        c->position.set_start_position();
        c->clear_graphs();
    }
}
BENCHMARK(show_engine_move<false>)->Name("show_engine_move_headless")->Unit(benchmark::kMicrosecond);
BENCHMARK(show_engine_move<true>)->Name("show_engine_move_in_tab")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
