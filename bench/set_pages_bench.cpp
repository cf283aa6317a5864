// The time-control page of the settings dialog on the null window backend, one core:
// choosing another set, which rebuilds the period editor's rows and the info text
// (sets of four periods, so every row is made), alone and with the frame that lays
// out and paints the page afterwards. The page stays open; the removed rows are
// released by the frames run between iterations.
#include "configuration/config_set.h"
#include "configuration/recent_config.h"
#include "configuration/time_control_config.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_time_control_page.h"
#include "framework/core/core_init.h"
#include "framework/ui/app_base.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <benchmark/benchmark.h>

using namespace tessel;
using namespace orvane;

namespace {

struct tc_scene {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    config_set* config = nullptr;
    strong_ref<ui_settings> view;
    ui_tc_settings* page = nullptr;

    tc_scene()
    {
        core_init();
        config = config_set::construct();
        config->add_ref();
        time_control_config& tc = *config->time_control;
        for (int32_t k = 0; k < 2; ++k) {
            tc.sets[k].periods.resize(4);
            for (int32_t i = 0; i < 4; ++i) {
                tc.sets[k].periods[i].moves = 40 - 10 * i + k;
                tc.sets[k].periods[i].base = 600 * (i + 1);
                tc.sets[k].periods[i].gui_base_minutes = (i + k) % 2 == 1;
            }
            tc.sets[k].nodes = 1000000;
        }
        config->recent->last_settings_page = string("Time control");
        ui_settings_params p;
        p.config = config;
        view = make_ref<ui_settings>(p);
        window_desc d;
        d.app = &app;
        d.width = 800;
        d.height = 600;
        d.default_position = 1;
        d.back_buffer = 1;
        d.root = view.get();
        d.main_window = 1;
        backend.activate(window::create(d));
        app.frame(0.01f);
        page = dynamic_cast<ui_tc_settings*>(view->page("Time control"));
    }
    ~tc_scene()
    {
        view.reset();
        for (strong_ref<window>& w : app.windows_snapshot())
            if (w->native_handle())
                w->close_window();
        app.frame(0.01f);
        app.frame(0.01f);
        config->time_control->save_countdown = 0;
        config->recent->save_countdown = 0;
        config_set::release(config);
    }
};

void tc_select_set(benchmark::State& state)
{
    tc_scene scene;
    if (!scene.page || !scene.page->period_box) {
        state.SkipWithError("no time control page");
        return;
    }
    const bool with_frame = state.range(0) != 0;
    int32_t k = 0;
    for (auto _ : state) {
        k ^= 1;
        scene.page->select_set(k);
        if (with_frame)
            scene.app.frame(0.01f);
        benchmark::DoNotOptimize(scene.page->info_label);
        if (!with_frame) {
            state.PauseTiming();
            scene.app.frame(0.01f);
            state.ResumeTiming();
        }
    }
    state.SetLabel(with_frame ? "with the frame" : "rows and info text");
}
BENCHMARK(tc_select_set)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
