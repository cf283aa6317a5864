// The settings dialog on the null window backend, one core: building it with all
// twelve pages in its window (the Appearance page reloads the "meridian" pieces of
// "gui_data.zip", mounted from the current folder when it is there), and one change
// through a control, which only marks its record dirty (the counter "writes" shows
// that no file was written).
#include "configuration/config_set.h"
#include "configuration/general_config.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_general_page.h"
#include "framework/core/core_init.h"
#include "framework/io/vfs.h"
#include "framework/ui/app_base.h"
#include "framework/ui/label.h"
#include "framework/ui/spinbox.h"
#include "framework/ui/window.h"
#include "framework/ui/window_backend_null.h"

#include <benchmark/benchmark.h>

using namespace tessel;
using namespace orvane;

namespace {

struct settings_scene {
    null_window_backend backend;
    app_base app{nullptr, &backend};
    config_set* config = nullptr;

    settings_scene()
    {
        core_init();
        vfs::instance()->mount(string("gui_data.zip"), nullptr, true);
        config = config_set::construct();
        config->add_ref();
    }
    ~settings_scene()
    {
        close_all();
        config_set::release(config);
    }

    window* open(strong_ref<ui_settings>& view)
    {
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
        return window::create(d);
    }

    void close_all()
    {
        for (strong_ref<window>& w : app.windows_snapshot())
            if (w->native_handle())
                w->close_window();
        app.frame(0.01f);
        app.frame(0.01f);
    }
};

void settings_dialog_build(benchmark::State& state)
{
    settings_scene scene;
    for (auto _ : state) {
        strong_ref<ui_settings> view;
        window* w = scene.open(view);
        benchmark::DoNotOptimize(w);
        if (!view->root || view->pages.count != settings_page_count)
            state.SkipWithError("the dialog was not built");
        state.PauseTiming();
        view.reset();
        scene.close_all();
        state.ResumeTiming();
    }
}
BENCHMARK(settings_dialog_build)->Unit(benchmark::kMillisecond);

void settings_dialog_change(benchmark::State& state)
{
    settings_scene scene;
    strong_ref<ui_settings> view;
    scene.open(view);
    scene.app.frame(0.01f);
    spinbox* timeout = nullptr;
    if (widget* page = view->page("General"))
        for (int32_t i = 0; i < page->child_count() && !timeout; ++i) {
            // The page's column holds the rows; the spin box follows its label.
            widget* column = page->child(i)->child(0);
            for (int32_t r = 0; column && r < column->child_count() && !timeout; ++r) {
                widget* row = column->child(r);
                for (int32_t c = 0; c + 1 < row->child_count(); ++c) {
                    label* l = dynamic_cast<label*>(row->child(c));
                    if (l && l->text == string("Engine load timeout:"))
                        timeout = dynamic_cast<spinbox*>(row->child(c + 1));
                }
            }
        }
    if (!timeout) {
        state.SkipWithError("no time-out spin box");
        return;
    }
    general_config& g = *scene.config->general;
    const int32_t writes = g.file_state.write_count;
    double v = 10;
    for (auto _ : state) {
        v = v >= 60 ? 10 : v + 1;
        timeout->set_value(v);
    }
    state.counters["writes"] = double(g.file_state.write_count - writes);
    g.save_countdown = 0;
    view.reset();
}
BENCHMARK(settings_dialog_change);

}  // namespace

BENCHMARK_MAIN();
