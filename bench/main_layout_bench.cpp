// The main window's per-frame update (main_layout::update) with 100 open tabs and 20
// paused tournaments, on the null window backend: what one idle frame of orvane costs
// beyond painting.
#include "app_shell/main_layout.h"
#include "chess/tables.h"
#include "chess/zobrist.h"
#include "configuration/config_set.h"
#include "framework/core/core_init.h"
#include "framework/core/string.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"
#include "games/game_controller.h"
#include "games/tournament.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace tessel;
using namespace orvane;

namespace {

void main_layout_update(benchmark::State& state)
{
    core_init();
    init_bit_tables();
    init_slider_tables();
    init_zobrist_keys();
    draw_init();
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) /
        ("orvane_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir, ec);
    {
        null_window_backend backend;
        app_base app(nullptr, &backend);
        config_set* config = config_set::construct();
        config->add_ref();
        window_desc d;
        d.app = &app;
        d.title = "orvane";
        d.width = 1280;
        d.height = 800;
        d.back_buffer = 1;
        d.main_window = 1;
        window* w = window::create(d);
        main_layout_params p;
        p.app = &app;
        p.config = config;
        strong_ref<main_layout> layout = make_ref<main_layout>(p);
        w->add_child(layout.get());
        app.frame(0.01f);
        for (int32_t i = 1; i < 100; ++i)
            layout->open_tab(string::format("tab%d", i), string(), tab_ordinary, nullptr);
        for (int32_t i = 0; i < 20; ++i) {
            tournament_create_args a;
            a.settings.cycles = 1;
            a.participants.push(string("a"));
            a.participants.push(string("b"));
            a.tour_file = string((dir / ("t" + std::to_string(i))).generic_string().c_str());
            a.config = config;
            a.unloader = layout->unloader.get();
            strong_ref<tournament> t = tournament::create(a, nullptr);
            if (t) {
                t->paused = true;
                layout->tournaments.push(t);
            }
        }
        state.counters["tabs"] = double(layout->tabs.count);
        state.counters["tournaments"] = double(layout->tournaments.count);
        frame_time t{1.0 / 150, 0};
        for (auto _ : state) {
            layout->update(t);
            t.total += t.delta;
        }
        layout->close_all_tabs();
        layout->tournaments.clear();
        layout->remove_from_parent();
        layout.reset();
        w->send_close();
        app.drain_queues();
        config_set::release(config);
    }
    std::filesystem::remove_all(dir, ec);
    draw_shutdown();
    free_slider_tables();
    core_shutdown();
}
BENCHMARK(main_layout_update)->Unit(benchmark::kMicrosecond);

}  // namespace
