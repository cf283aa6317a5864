// ui_run_epd: the "Run EPD suite" window's view. It lists the valid positions of an
// indexed EPD suite ("#%d %s (bm %s)"), lets the user choose the engine (the first one
// of the active analysis set preselected), the minimum ply, the time per position,
// the start delays and the Hash and Threads overrides (all kept in the recent record),
// and drives an epd_runner: "Run serial" and "Run" start over from the first position,
// "Stop" starts no more positions. Each row shows its verdict as it is judged, the
// summary line follows the run, and the setting controls are disabled while it runs.
// Closing the window stops every position; the engines go to the unloader.
// Main thread only.
#pragma once

#include "framework/core/ref_counted.h"
#include "framework/core/string.h"
#include "framework/ui/widget.h"

namespace tessel {
class checkbox;
class combobox;
class label;
class layout;
class listbox;
class scheduler;
class spinbox;
}  // namespace tessel

namespace orvane {

class engine_unloader;
class epd_file;
class epd_runner;
struct config_set;

class ui_run_epd : public tessel::widget {
public:
    TESSEL_POOLED_CLASS("ui_run_epd", 2);

    // The scheduler and the unloader must outlive the view (the main window's do);
    // the view holds references to the configuration and the suite.
    ui_run_epd(config_set* config, epd_file* suite, tessel::scheduler* scheduler, engine_unloader* unloader);
    ~ui_run_epd() override;

    tessel::text_ref type_name() const override { return tessel::text_ref::literal("ui_run_epd"); }
    void update(const tessel::frame_time& t) override;
    bool on_close() override;
    void on_resize(const tessel::rect& r) override;
    void arrange() override;
    void build();

    // "Run serial" (serial) and "Run".
    void start_run(bool serial);
    void stop();
    // The nine setting controls follow the run: enabled while it is not running.
    void update_enabling();

    config_set* config = nullptr;
    tessel::strong_ref<epd_file> suite;
    tessel::strong_ref<epd_runner> runner;
    tessel::layout* root = nullptr;
    tessel::combobox* engine_combo = nullptr;
    tessel::spinbox* min_ply_spin = nullptr;
    tessel::spinbox* max_time_spin = nullptr;
    tessel::spinbox* init_delay_spin = nullptr;
    tessel::spinbox* delay_rnd_spin = nullptr;
    tessel::listbox* position_list = nullptr;
    tessel::label* summary_label = nullptr;
    tessel::checkbox* hash_check = nullptr;
    tessel::spinbox* hash_spin = nullptr;
    tessel::checkbox* threads_check = nullptr;
    tessel::spinbox* threads_spin = nullptr;

private:
    void show_row(int32_t index);
};

}  // namespace orvane
