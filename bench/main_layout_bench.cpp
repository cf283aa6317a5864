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

// The runtime's tables and a fresh temporary folder, from before the first window to
// after the last.
struct bench_ground {
    explicit bench_ground(const char* folder_prefix)
    {
        core_init();
        init_bit_tables();
        init_slider_tables();
        init_zobrist_keys();
        draw_init();
        std::error_code ec;
        dir = std::filesystem::temp_directory_path(ec) /
            (folder_prefix + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir, ec);
    }
    ~bench_ground()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        draw_shutdown();
        free_slider_tables();
        core_shutdown();
    }
    std::filesystem::path dir;
};

// A 1280 x 800 main window with its main_layout on the null backend over a fresh
// configuration (open_layout makes them once the configuration is filled in), the
// tournaments' files in a temporary folder; all undone in reverse at the end.
struct layout_bench {
    explicit layout_bench(const char* folder_prefix) : ground(folder_prefix), app(nullptr, &backend)
    {
        config = config_set::construct();
        config->add_ref();
    }
    ~layout_bench()
    {
        if (layout) {
            layout->close_all_tabs();
            layout->tournaments.clear();
            if (reservation)
                reservation->release_budget();
            layout->remove_from_parent();
            layout.reset();
            w->send_close();
            app.drain_queues();
        }
        config_set::release(config);
    }

    void open_layout()
    {
        window_desc d;
        d.app = &app;
        d.title = "orvane";
        d.width = 1280;
        d.height = 800;
        d.back_buffer = 1;
        d.main_window = 1;
        w = window::create(d);
        main_layout_params p;
        p.app = &app;
        p.config = config;
        layout = make_ref<main_layout>(p);
        w->add_child(layout.get());
        app.frame(0.01f);
    }

    // Tournament i of the engines "a" and "b", listed with the layout's others.
    tournament* add_tournament(int32_t i, int32_t cycles)
    {
        tournament_create_args a;
        a.settings.cycles = cycles;
        a.participants.push(string("a"));
        a.participants.push(string("b"));
        a.tour_file = string((ground.dir / ("t" + std::to_string(i))).generic_string().c_str());
        a.config = config;
        a.unloader = layout->unloader.get();
        strong_ref<tournament> t = tournament::create(a, nullptr);
        if (t)
            layout->tournaments.push(t);
        return t.get();
    }

    // Held by the scheduler until the end.
    void reserve(const budget& b)
    {
        reservation = make_ref<budget_reservation>(b);
        layout->scheduler->admit(reservation.get());
    }

    bench_ground ground;
    null_window_backend backend;
    app_base app;
    config_set* config = nullptr;
    window* w = nullptr;
    strong_ref<main_layout> layout;
    strong_ref<scheduler_task> reservation;
};

void main_layout_update(benchmark::State& state)
{
    layout_bench b("orvane_bench_");
    b.open_layout();
    for (int32_t i = 1; i < 100; ++i)
        b.layout->open_tab(string::format("tab%d", i), string(), tab_ordinary, nullptr);
    for (int32_t i = 0; i < 20; ++i)
        if (tournament* t = b.add_tournament(i, 1))
            t->paused = true;
    state.counters["tabs"] = double(b.layout->tabs.count);
    state.counters["tournaments"] = double(b.layout->tournaments.count);
    frame_time t{1.0 / 150, 0};
    for (auto _ : state) {
        b.layout->update(t);
        t.total += t.delta;
    }
}
BENCHMARK(main_layout_update)->Unit(benchmark::kMicrosecond);

// The game-start pass with 50 running tournaments of which none can start a game now.
// Arg 0: every core is reserved, which the pass sees at once. Arg 1: the memory is
// reserved while cores are free, so each frame shuffles and sorts the list and tests
// one pairing's budget per tournament.
void main_layout_start_pass_blocked(benchmark::State& state)
{
    const bool memory_full = state.range(0) == 1;
    layout_bench b("orvane_bench_pass_");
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
        b.config->engines->add(e);
    }
    b.open_layout();
    const budget limits = b.layout->scheduler->limits();
    b.reserve(memory_full ? budget{limits.memory, 0, 0, 0} : budget{0, limits.cores, 0, 0});
    for (int32_t i = 0; i < 50; ++i)
        b.add_tournament(i, 2);
    frame_time t{1.0 / 150, 0};
    b.layout->update(t);
    int32_t running = 0;
    for (strong_ref<tournament>& tour : b.layout->tournaments)
        running += tour->running.count() + (tour->paused ? 1 : 0);
    state.counters["tournaments"] = double(b.layout->tournaments.count);
    state.counters["started_or_paused"] = double(running);
    for (auto _ : state) {
        b.layout->update(t);
        t.total += t.delta;
    }
}
BENCHMARK(main_layout_start_pass_blocked)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
