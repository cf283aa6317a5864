// The game tab's per-move work: rebuilding the seven graphs from the comments of a
// 300-ply annotated game (the shell does it after loading a game into a tab), and
// showing one engine move (comment, graph points, move list) in a tab against the
// same in a headless view. And the frame time of four game tabs shown at once on the
// null window backend (1920 x 1080, the Noto fonts), fed as fast engine games are: a
// handful of reports a frame to the panel of the side to move and an engine move every
// tenth frame; the counters give the median and 99th percentile of a frame.
#include "chess/pgn_game.h"
#include "chess/tables.h"
#include "configuration/config_set.h"
#include "framework/core/core_init.h"
#include "games/game_controller.h"
#include "games/game_tab.h"
#include "games/headless_game_view.h"
#include "engines/engine_info.h"
#include "framework/graphics/font_face.h"
#include "framework/io/file.h"
#include "framework/ui/app_base.h"
#include "framework/ui/font.h"
#include "framework/ui/layout.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "views/ui_board.h"
#include "views/ui_graph.h"
#include "views/ui_moves.h"
#include "views/ui_players.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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

void load_fonts(app_base& app)
{
    const char* names[4] = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSansMono-Regular.ttf",
                            "NotoSansMono-Bold.ttf"};
    for (int slot = 0; slot < 4; ++slot) {
        std::string path = std::string("/usr/share/fonts/truetype/noto/") + names[slot];
        strong_ref<file> in = make_ref<file>(string(path.c_str()), 1, 7);
        if ((in->caps() & stream_open) == 0)
            continue;
        strong_ref<font_face> face = make_ref<font_face>();
        if (face->load(*in))
            app.set_font(slot, font::make(face, 0));
    }
}

// One tab: its players bar, board and material line in a column, and beside it the move list, the evaluation and time graphs and
// both panels, as the main window's docks hold them.
struct shown_tab {
    strong_ref<game_tab> tab;
    strong_ref<game_controller> controller;
    strong_ref<layout> cell;
    int32_t ply = 0;
};

void four_tabs_frame(benchmark::State& state)
{
    null_window_backend backend;
    app_base app{nullptr, &backend};
    load_fonts(app);
    config_set* config = env().config;
    layout_params gp;
    gp.spacing = 2;
    strong_ref<layout> grid = layout::vertical(gp);
    std::vector<shown_tab> tabs(4);
    strong_ref<layout> rows[2] = {layout::horizontal(gp), layout::horizontal(gp)};
    for (strong_ref<layout>& r : rows)
        grid->add(r.get(), size_weight(1.0f));
    for (int i = 0; i < 4; ++i) {
        shown_tab& t = tabs[size_t(i)];
        t.tab = make_ref<game_tab>(config);
        t.controller = make_ref<game_controller>(0, config, nullptr, t.tab.get(), true);
        t.tab->attach(*t.controller);
        t.tab->set_player_name(0, text_ref::literal("Velkor"));
        t.tab->set_player_name(1, text_ref::literal("stockfish"));
        t.cell = layout::horizontal(gp);
        layout_params cp;
        cp.spacing = 2;
        cp.stack_from_top = 1;
        strong_ref<layout> column = layout::vertical(cp);
        t.cell->add(column.get(), size_weight(1.0f));
        column->add(t.tab->players(), size_px(64));
        column->add(t.tab->board_view(), size_weight(1.0f));
        column->add(t.tab->material_view(), size_px(20));
        strong_ref<layout> docks = layout::vertical(gp);
        t.cell->add(docks.get(), size_weight(1.0f));
        docks->add(t.tab->panels_row(), size_weight(1.0f));
        docks->add(t.tab->graph(graph_time), size_weight(0.5f));
        docks->add(t.tab->graph(graph_eval), size_weight(0.5f));
        docks->add(t.tab->moves_view(), size_weight(1.0f));
        rows[i / 2]->add(t.cell.get(), size_weight(1.0f));
    }
    window_desc d;
    d.app = &app;
    d.width = 1920;
    d.height = 1080;
    d.default_position = 1;
    d.back_buffer = 1;
    d.root = grid.get();
    d.main_window = 1;
    window* win = window::create(d);
    grid->set_size(1920, 1080);
    app.run_frame_now();

    static const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<double> frames;
    int64_t frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < tabs.size(); ++i) {
            shown_tab& t = tabs[i];
            game_controller& c = *t.controller;
            const int side = c.position.side;
            for (int k = 0; k < 4; ++k) {
                engine_info r;
                r.position = c.position;
                r.multipv = 1;
                r.flags = info_depth | info_score | info_time | info_nodes | info_nps;
                r.depth = int32_t(frame % 30) + 1;
                r.score_cp = 17 + k;
                r.time = int32_t(frame) * 7;
                r.nodes = frame * 123457;
                r.nps = 1234567;
                r.read_pv(c.position, 0, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", false);
                t.tab->add_info(side, r, 1, 64 << 20);
            }
            // Each tab moves every tenth frame, the four tabs on different frames.
            if (frame % 10 == int64_t(2 * i + 1)) {
                const char* text = cycle[t.ply % 4];
                move_report m;
                m.side = side;
                m.ply = t.ply++;
                m.move_code = c.position.coord_to_move(&text);
                m.score = move_score{35, true};
                m.think_time = 0.1;
                m.info_bits = info_bit_score | info_bit_depth | info_bit_nodes | info_bit_nps;
                m.last_score = 35;
                m.last_depth = 20;
                m.last_nodes = 1234567;
                m.last_nps = 2345678;
                c.on_move_main(m);
            }
        }
        const auto start = std::chrono::steady_clock::now();
        app.frame(1.0f / 150.0f);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++frame;
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["p50_ms"] = frames[frames.size() / 2];
        state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
        state.counters["max_ms"] = frames.back();
    }
    tabs.clear();
    win->close_window();
    app.drain_queues();
}
BENCHMARK(four_tabs_frame)->Unit(benchmark::kMillisecond)->Iterations(1500);

}  // namespace

BENCHMARK_MAIN();
