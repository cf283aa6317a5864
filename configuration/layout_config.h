// layout_config: eight layouts of the main window ("config/layout.json"), each a set of
// visibility switches for its bars and docks and the weights of its panes, and the
// index of the active one.
#pragma once

#include "configuration/config_record.h"

namespace orvane {

struct window_layout {
    bool nav_bar_visible = false;
    bool tab_bar_visible = true;
    bool move_dock_visible = true;
    bool move_dock_bar_visible = true;
    bool book_dock_visible = true;
    bool book_dock_bar_visible = true;
    bool graph_dock_visible = true;
    bool graph_dock_bar_visible = true;
    bool analysis_dock_visible = true;
    bool analysis_dock_bar_visible = true;
    bool statusbar_visible = true;
    // Relative weights of the panes.
    double board_layout_prop = 1.0;
    double info_layout_prop = 1.0;
    double analysis_layout_prop = double(0.35f);
    double top_layout_prop = 1.0;
    double graph_layout_prop = 0.75;
    double result_layout_prop = 1.0;
    double moves_layout_prop = 1.0;
    double tour_sched_layout_prop = 1.0;
    double tour_cross_layout_prop = 1.0;

    // The nine weights back to their defaults; the switches stay.
    void reset_proportions();
    // Takes the keys of one layout object (switches as bools, weights as numbers of at
    // least 0.000001).
    void read_json(const tessel::json_value& object);
    tessel::json_value to_json() const;
};

struct layout_config : config_record {
    static constexpr int32_t layout_count = 8;
    static constexpr const char* file_name = "config/layout.json";

    window_layout layouts[layout_count];
    int32_t active_layout = 0;

    static layout_config* create() { return config_record_create<layout_config>(); }
    static void release(layout_config* record) { config_record_release(record); }
    ~layout_config();

    void read();
    void read_json(const tessel::json_value& root);
    tessel::json_value to_json() const;
    bool write();
    void save_tick(float dt)
    {
        if (tick_due(dt))
            write();
    }
};

}  // namespace orvane
