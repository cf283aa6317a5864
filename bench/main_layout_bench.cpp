// The main window's per-frame update (main_layout::update) on the null window backend:
// with 100 open tabs and 20 paused tournaments, what one idle frame of orvane costs
// beyond painting; with 50 running tournaments none of which can start a game, what
// the game-start pass costs a frame.
#include "app_shell/main_layout.h"
#include "chess/tables.h"
#include "chess/zobrist.h"
#include "configuration/config_set.h"
#include "configuration/engine_list.h"
#include "framework/core/json_value.h"
#include "framework/core/scheduler.h"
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

// The game-start pass with 50 running tournaments of which none can start a game now.
// Arg 0: every core is reserved, which the pass sees at once. Arg 1: the memory is
// reserved while cores are free, so each frame shuffles and sorts the list and tests
// one pairing's budget per tournament.
void main_layout_start_pass_blocked(benchmark::State& state)
{
    const bool memory_full = state.range(0) == 1;
    core_init();
    init_bit_tables();
    init_slider_tables();
    init_zobrist_keys();
    draw_init();
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec) /
        ("orvane_bench_pass_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir, ec);
    {
        null_window_backend backend;
        app_base app(nullptr, &backend);
        config_set* config = config_set::construct();
        config->add_ref();
        for (const char* name : {"a", "b"}) {
            engine_entry e;
            e.name = string(name);
            e.command = string("/nonexistent/engine");
            e.protocol = protocol_uci;
            json_value hash = json_value::make_object();
            hash.set(string("name"), json_value::from_cstr("Hash"));
            hash.set(string("value"), json_value::from_number(16));
            e.options = json_value::make_object();
            e.options.set(string("Hash"), static_cast<json_value&&>(hash));
            config->engines->add(e);
        }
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
        const budget limits = layout->scheduler->limits();
        strong_ref<scheduler_task> everything = make_ref<budget_reservation>(
            memory_full ? budget{limits.memory, 0, 0, 0} : budget{0, limits.cores, 0, 0});
        layout->scheduler->admit(everything.get());
        for (int32_t i = 0; i < 50; ++i) {
            tournament_create_args a;
            a.settings.cycles = 2;
            a.participants.push(string("a"));
            a.participants.push(string("b"));
            a.tour_file = string((dir / ("t" + std::to_string(i))).generic_string().c_str());
            a.config = config;
            a.unloader = layout->unloader.get();
            strong_ref<tournament> t = tournament::create(a, nullptr);
            if (t)
                layout->tournaments.push(t);
        }
        frame_time t{1.0 / 150, 0};
        layout->update(t);
        int32_t running = 0;
        for (strong_ref<tournament>& tour : layout->tournaments)
            running += tour->running.count() + (tour->paused ? 1 : 0);
        state.counters["tournaments"] = double(layout->tournaments.count);
        state.counters["started_or_paused"] = double(running);
        for (auto _ : state) {
            layout->update(t);
            t.total += t.delta;
        }
        layout->close_all_tabs();
        layout->tournaments.clear();
        everything->release_budget();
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
BENCHMARK(main_layout_start_pass_blocked)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
